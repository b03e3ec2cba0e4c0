/*
 * Opens files on disk through one shared object made on first use; failure reports do nothing
 * unless a subclass overrides them.
 */
#include "helpdata/files/FileAccess.h"

#include "platform/file.h"

void FileAccess::archiveUnreadable(const char*, const std::string&) {}

void FileAccess::readFailed(const char*, const platform::SystemError&) {}

namespace {
class DiskFiles : public FileAccess {
public:
    platform::Opened open(const char* name, const char* mode) override { return platform::File::open(name, mode); }
};
}  // namespace

FileAccess& diskFiles() {
    static DiskFiles files;
    return files;
}
