#include "helpdata/BackoutLists.h"

#ifndef KOH_FLAVOUR_CGI
#include <map>
#include <memory>
#include <string>

#include "platform/file.h"

namespace {
std::unique_ptr<StringList>& filesSlot() {
    static std::unique_ptr<StringList> list(new StringList(10000));
    return list;
}
std::unique_ptr<StringList>& directoriesSlot() {
    static std::unique_ptr<StringList> list(new StringList(50));
    return list;
}
// Recorded path -> its backup (in the same directory).
std::map<std::string, std::string>& backups() {
    static std::map<std::string, std::string> table;
    return table;
}
}  // namespace

StringList& createdFiles() { return *filesSlot(); }
StringList& createdDirectories() { return *directoriesSlot(); }

void resetBackoutLists() {
    filesSlot().reset(new StringList(50000));
    directoriesSlot().reset(new StringList(500));
}

bool recordWholeFileWrite(const char* path) {
    if (!path || !*path) return true;
    std::string key = path;
    // A file the run itself created, or one already backed up, needs no copy.
    if (!backups().count(key) && !createdFiles().contains(path) && platform::isRegularFile(path)) {
        // A new file beside it, with its mode and owner: put back by rename,
        // it restores the file as it was.
        std::string backup = platform::copyBeside(path, ".kohbak");
        if (backup.empty()) return false;
        backups()[key] = backup;
    }
    createdFiles().add(path);
    return true;
}

void backOutFile(const char* path) {
    auto it = backups().find(path);
    if (it != backups().end()) {
        platform::replaceFile(it->second.c_str(), path);
        backups().erase(it);
    } else {
        platform::removeFile(path);
    }
}

void discardBackups() {
    for (const auto& entry : backups()) platform::removeFile(entry.second.c_str());
    backups().clear();
}
#endif
