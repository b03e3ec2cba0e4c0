// Fuzz target: renaming an index inside a file (renameIndexInFile) of
// arbitrary bytes, against a plain model of the rename.
//
// Input: byte 0 gives the old name's length (bits 0 to 2, plus one; bit 3
// makes it 9, which fits no field), byte 1 the new name's (bits 0 to 2,
// plus one; bit 3 makes it 9); the names' characters follow, each mapped to
// a letter or digit; the rest is the file.
//
// The model: the names upper-cased; from the file's start, a field where
// the old name stands followed by NUL bytes up to 8 bytes is overwritten
// with the new name and NUL bytes, and the scan goes on behind it; else it
// goes on one byte further. A name that fits no field changes nothing. The
// file keeps its length.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "configtool/run/ToolRun.h"
#include "configtool/search/RenIndex.h"
#include "platform/ascii.h"
#include "tests/support/FuzzSupport.h"

namespace {

const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kField = 8;

std::string upper(std::string s) { return platform::asciiUpperCopy(std::move(s)); }

std::string renamed(std::string file, const std::string& from, const std::string& to) {
    if (from.size() > kField || to.size() > kField) return file;
    std::string oldName = upper(from), field = upper(to);
    field.resize(kField, '\0');
    for (size_t pos = 0; pos + kField <= file.size();) {
        bool holds = file.compare(pos, oldName.size(), oldName) == 0;
        for (size_t i = oldName.size(); holds && i < kField; ++i) holds = file[pos + i] == '\0';
        if (holds) {
            file.replace(pos, kField, field);
            pos += kField;
        } else {
            ++pos;
        }
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t oldLength = (data[0] & 8) ? 9 : (data[0] & 7) + 1u;
    size_t newLength = (data[1] & 8) ? 9 : (data[1] & 7) + 1u;
    size_t at = 2;
    auto name = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i, ++at)
            s += kCharacters[(at < size ? data[at] : 0) % (sizeof kCharacters - 1)];
        return s;
    };
    std::string oldName = name(oldLength), newName = name(newLength);
    std::string file = at < size ? std::string(reinterpret_cast<const char*>(data + at), size - at) : std::string();
    const std::string folder = fuzzsupport::scratch();
    fuzzsupport::writeFile(folder + "/index.ixd", file);
    ToolRun run;
    fuzzsupport::quietMessages(run.messages);
    renameIndexInFile(run, oldName.c_str(), newName.c_str(), folder.c_str(), "index.ixd");
    FUZZ_CHECK(fuzzsupport::readFile(folder + "/index.ixd") == renamed(file, oldName, newName));
    fuzzsupport::forgetChanges(run.publication);
    return 0;
}
