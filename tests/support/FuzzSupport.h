// What the fuzz targets of kohcfg's readers share: a check that aborts, a
// scratch folder of the process (removed at exit), whole files written and
// read, an archive of stored members, a run's message printer kept off the
// console, and the run's kept copies dropped after each input (the library
// is used without a begun run: each change goes into place at once and its
// kept copy stays until discardBackups).
#ifndef KOH_TESTS_SUPPORT_FUZZSUPPORT_H
#define KOH_TESTS_SUPPORT_FUZZSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Journal.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzzsupport {

// A folder of this process below the temporary directory, made on first
// use and removed at exit.
struct ScratchFolder {
    ScratchFolder() : path(platform::makeTempFile(platform::tempDirectory().c_str(), "kohfuzz")) {
        FUZZ_CHECK(!path.empty() && platform::removeFile(path.c_str()) && platform::makeDirectory(path.c_str()));
    }
    ~ScratchFolder() { platform::removeTree(path.c_str()); }
    std::string path;
};

inline const std::string& scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

inline std::string scratchPath(const std::string& rel) { return scratch() + "/" + rel; }

inline void writeFile(const std::string& path, const void* data, size_t size) {
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(f->write(data, size) == size);
    FUZZ_CHECK(f->close());
}
inline void writeFile(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes.data(), bytes.size());
}

// The whole file, "" when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::string text;
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "rb");
    if (!f) return text;
    char buffer[65536];
    size_t n;
    while ((n = f->read(buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

// A ZIP archive of the members, each stored (no compression).
inline std::string storedArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string data, directory;
    for (const auto& m : members) {
        uint32_t crc = crc32Of(m.second.data(), m.second.size());
        uint32_t size = static_cast<uint32_t>(m.second.size());
        uint32_t offset = static_cast<uint32_t>(data.size());
        std::string common;
        le(common, 10, 2);  // version needed
        le(common, 0, 2);   // flags
        le(common, 0, 2);   // stored
        le(common, 0, 4);   // time and date
        le(common, crc, 4);
        le(common, size, 4);
        le(common, size, 4);
        le(common, static_cast<uint32_t>(m.first.size()), 2);
        le(common, 0, 2);  // extra field
        le(data, 0x04034b50, 4);
        data += common + m.first + m.second;
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);  // made by
        directory += common;
        le(directory, 0, 2);  // comment
        le(directory, 0, 2);  // disk
        le(directory, 0, 2);  // internal attributes
        le(directory, 0, 4);  // external attributes
        le(directory, offset, 4);
        directory += m.first;
    }
    std::string end;
    le(end, 0x06054b50, 4);
    le(end, 0, 4);
    le(end, static_cast<uint32_t>(members.size()), 2);
    le(end, static_cast<uint32_t>(members.size()), 2);
    le(end, static_cast<uint32_t>(directory.size()), 4);
    le(end, static_cast<uint32_t>(data.size()), 4);
    le(end, 0, 2);
    return data + directory + end;
}

// Messages (errors too) go to a log that keeps nothing.
inline void quietMessages(Messages& messages) { messages.setLogFile("/dev/null"); }

// What an input changed stays: the copies kept of replaced files go.
inline void forgetChanges(Publication& run) { run.discardBackups(); }

}  // namespace fuzzsupport

#endif
