#include "configtool/search/RenIndex.h"

#include <cstring>
#include <memory>
#include <string>

#include "configtool/run/ToolRun.h"
#include "helpdata/files/FileList.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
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

// The file being patched: the file itself until its first change, which
// copies it aside (the file stays as it is until the run puts the patched
// copy in place), then the copy, which is read on.
class PatchedFile {
public:
    PatchedFile(Publication& run, const RString& path) : run_(run), path_(path), file_(run, path.text(), "rb+", -1) {}

    bool isOpen() { return file_.isOpen(); }
    platform::RuntimeError savedError() { return file_.savedError(); }
    FileStream& stream() { return version_ ? version_->stream() : file_; }

    void writeBack(long offset, const char* data, size_t length) {
        if (!version_) {
            version_ = run_.change(path_.text());
            file_.close();
            if (!version_) throw IOException(path_.text());
        }
        FileStream& out = version_->stream();
        if (!out.seek(offset, SEEK_SET)) version_->fail();
        run_.interrupts().check();
        if (out.write(data, 1, length) != length) version_->fail();
        if (!out.seek(offset + static_cast<long>(length), SEEK_SET)) version_->fail();
    }

    // The patched copy goes to the run; an untouched file is only closed.
    void finish() {
        if (version_) version_->finish();
        else file_.close();
    }

    // Nothing of the file is patched: the copy, if any, is let go.
    void drop() {
        if (version_) version_->drop();
        version_.reset();
        file_.close();
    }

private:
    Publication& run_;
    RString path_;
    FileStream file_;
    std::unique_ptr<WrittenFile> version_;
};

}  // namespace

bool indexNameFits(const RString& name) { return name.length() >= 1 && name.length() <= kField; }

void renameIndexInFile(ToolRun& run, RString oldName, RString newName, const RString& directory,
                       const RString& fileName) {
    if (!indexNameFits(oldName) || !indexNameFits(newName)) return;
    oldName.toUpper();
    newName.toUpper();
    char field[kField] = {};
    std::memcpy(field, newName.text(), newName.length());
    // A name renamed to itself is found and counted, but nothing changes.
    bool same = oldName == newName;

    RString path = directory + "\\" + fileName;
    run.messages.info(kMsgUpdating, path.text());
    PatchedFile file(run.publication, path);
    // A file of the index that is there but cannot be opened would be left
    // with the old name: the run fails.
    if (!file.isOpen() && file.savedError() != platform::kErrNoFile) throw IOException(path.text());
    if (!file.isOpen()) return;

    // The buffer holds a block and up to 7 bytes carried over from the one
    // before: the start of a field that did not fit in it.
    char buffer[kBlock + kField - 1];
    size_t carried = 0;
    long offset = 0;  // of buffer[0] in the file
    while (true) {
        size_t got = file.stream().read(buffer + carried, 1, kBlock);
        // A read that failed is no end of the file: nothing of it is patched.
        if (got < kBlock && file.stream().failed()) {
            file.drop();
            throw IOException(path.text());
        }
        size_t length = carried + got;
        bool changed = false;
        size_t pos = 0;
        // Every position whose whole field is in the buffer is decided here.
        while (pos + kField <= length) {
            if (holdsName(buffer, length, pos, oldName)) {
                std::memcpy(buffer + pos, field, kField);
                changed = changed || !same;
                run.messages.printText(".");
                pos += kField;
            } else {
                ++pos;
            }
        }
        if (changed) file.writeBack(offset, buffer, length);
        // At the end of the file the bytes left over cannot hold a field.
        if (got < kBlock) break;
        carried = length - pos;
        std::memmove(buffer, buffer + pos, carried);
        offset += static_cast<long>(pos);
    }
    file.finish();
}

std::vector<RString> listIndexFiles(const RString& folder, std::vector<RString>* folders) {
    std::vector<RString> files;
    // Named by an absolute path, so that the names of its entries are.
    std::string top = folder.text();
    bool absolute = !top.empty() && (top[0] == '/' || top[0] == '\\' || (top.size() > 1 && top[1] == ':'));
    if (!top.empty() && !absolute) top = platform::currentDirectory() + "\\" + top;
    FileList list(top.c_str(), "*.*", FileList::kBoth, 1, 0);
    if (list.failed()) throw IOException(folder.text());  // a file would keep the old name
    while (FileItem* item = list.nextItem(1, true)) {
        std::unique_ptr<char[]> path(item->fullPath());
        files.push_back(path.get());
    }
    while (FileItem* item = folders ? list.nextItem(2, true) : nullptr) {
        std::unique_ptr<char[]> path(item->fullPath());
        folders->push_back(path.get());
    }
    return files;
}
