#include "helpdata/BackoutLists.h"

#ifndef KOH_FLAVOUR_CGI
#include <map>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/path.h"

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

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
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
        std::string backup = platform::makeTempFile(directoryOf(key).c_str(), ".kohbak");
        if (backup.empty() || !platform::copyFile(path, backup.c_str())) {
            if (!backup.empty()) platform::removeFile(backup.c_str());
            return false;
        }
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
