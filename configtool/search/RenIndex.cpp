#include "configtool/search/RenIndex.h"

#include <cstring>
#include <memory>
#include <string>

#include "helpdata/FileList.h"
#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "helpdata/Messages.h"
#include "helpdata/Publication.h"
#include "platform/file.h"

namespace {

constexpr size_t kBlock = 4096;  // bytes read at a time
constexpr size_t kField = 8;     // an index name in a file: the name, then NULs up to 8 bytes

// Whether the field at pos holds name: its characters, then NULs.
bool holdsName(const char* buffer, size_t length, size_t pos, const RString& name) {
    if (pos + kField > length) return false;
    if (std::memcmp(buffer + pos, name.text(), name.length()) != 0) return false;
    for (size_t i = name.length(); i < kField; ++i)
        if (buffer[pos + i] != '\0') return false;
    return true;
}

// The file's first change copies it aside: the file stays as it is until
// the run puts the patched copy in place, and the copy is read on.
void writeBack(FileStream& file, long offset, const char* data, size_t length, const RString& path, bool& recorded) {
    if (!recorded) {
        recorded = true;
        if (!stageCopyOf(file, path.text())) {
            file.close();
            throw IOException(path.text());
        }
    }
    if (file.seek(offset, SEEK_SET) != 0 || file.write(data, 1, length) != length) {
        file.close();
        dropStagedFile(path.text());
        throw IOException(path.text());
    }
    file.seek(offset + static_cast<long>(length), SEEK_SET);
}

}  // namespace

bool indexNameFits(const RString& name) { return name.length() >= 1 && name.length() <= kField; }

void renameIndexInFile(RString oldName, RString newName, const RString& directory, const RString& fileName) {
    if (!indexNameFits(oldName) || !indexNameFits(newName)) return;
    oldName.toUpper();
    newName.toUpper();
    char field[kField] = {};
    std::memcpy(field, newName.text(), newName.length());

    RString path = directory + "\\" + fileName;
    infoMessage(kMsgUpdating, path.text());
    FileStream file(path.text(), "rb+", -1);
    // A file of the index that is there but cannot be opened would be left
    // with the old name: the run fails.
    if (!file.isOpen() && file.savedError() != platform::kErrNoFile) throw IOException(path.text());
    if (!file.isOpen()) return;

    // The buffer holds a block and up to 7 bytes carried over from the one
    // before: the start of a field that did not fit in it.
    char buffer[kBlock + kField - 1];
    size_t carried = 0;
    long offset = 0;  // of buffer[0] in the file
    bool recorded = false;
    while (true) {
        size_t got = file.read(buffer + carried, 1, kBlock);
        // A read that failed is no end of the file: nothing of it is patched.
        if (got < kBlock && file.failed()) {
            file.close();
            if (recorded) dropStagedFile(path.text());
            throw IOException(path.text());
        }
        size_t length = carried + got;
        bool changed = false;
        size_t pos = 0;
        // Every position whose whole field is in the buffer is decided here.
        while (pos + kField <= length) {
            if (holdsName(buffer, length, pos, oldName)) {
                std::memcpy(buffer + pos, field, kField);
                changed = true;
                printText(".");
                pos += kField;
            } else {
                ++pos;
            }
        }
        if (changed) writeBack(file, offset, buffer, length, path, recorded);
        // At the end of the file the bytes left over cannot hold a field.
        if (got < kBlock) break;
        carried = length - pos;
        std::memmove(buffer, buffer + pos, carried);
        offset += static_cast<long>(pos);
    }
    if (recorded) finishStagedFile(file, path.text());
    else file.close();
}

std::vector<RString> listIndexFiles(const RString& folder) {
    std::vector<RString> files;
    // The list changes into the folder and its subdirectories: it needs a
    // path that stays valid there.
    std::string top = folder.text();
    bool absolute = !top.empty() && (top[0] == '/' || top[0] == '\\' || (top.size() > 1 && top[1] == ':'));
    if (!top.empty() && !absolute) top = platform::currentDirectory() + "\\" + top;
    FileList list(top.c_str(), "*.*", FileList::kBoth, 1, 0);
    if (list.failed()) throw IOException(folder.text());  // a file would keep the old name
    while (FileItem* item = list.nextItem(1, true)) {
        std::unique_ptr<char[]> path(item->fullPath());
        files.push_back(path.get());
    }
    return files;
}
