// Fuzz target: the archive reader over arbitrary bytes. Opens, lists,
// checks and reads every listed member and a few fixed names, whole and in
// pieces (which must give the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {
// The file the reader reads, removed at exit.
struct InputFile {
    std::string path = platform::makeTempFile(platform::tempDirectory().c_str(), "kohzipfuzz");
    ~InputFile() {
        if (!path.empty()) platform::removeFile(path.c_str());
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile input;
    const std::string& path = input.path;
    if (path.empty()) return 0;
    {
        std::ofstream out(platform::hostPath(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZipReader reader(diskFiles(), path.c_str());
    std::istringstream names(reader.listMembers("*").text());
    std::string name;
    int budget = 256;  // keeps a directory of many tiny entries quick
    while (names >> name && budget-- > 0) {
        reader.checkMember(name.c_str());
        EditBuffer buffer;
        int loaded = reader.loadMember(buffer, name.c_str());
        int opened = reader.openMember(name.c_str());
        if (opened != loaded) __builtin_trap();
        if (opened != ZipReader::kRead) continue;
        std::string pieces;
        char piece[4096];
        for (size_t n; (n = reader.readOpenMember(piece, sizeof piece)) > 0;) pieces.append(piece, n);
        if (pieces != std::string(buffer.text(), static_cast<size_t>(buffer.length()))) __builtin_trap();
    }
    for (const char* fixed : {"control/nav.htm", "CONTROL\\NAV.HTM", "", "a"}) {
        EditBuffer buffer;
        reader.loadMember(buffer, fixed);
        reader.checkMember(fixed);
    }
    reader.listMembers("idx/*.*");
    return 0;
}
