/*
 * Walks a directory one item ahead of its caller: findFirst opens it and fetches the first item,
 * and nextEntry hands out the item held while it fetches the one after. Patterns are matched
 * against lower-cased copies, so entries keep the case found on disk.
 */
#include "helpdata/files/DirScan.h"

#include <cstring>

#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"
#include "platform/errors.h"

bool DirScan::findFirst(const char* directory, const char* pattern) {
    close();
    filtered_ = pattern != nullptr && std::strcmp(pattern, "*.*") != 0;
    pattern_ = filtered_ ? pattern : "";
    if (filtered_) platform::lowerAscii(pattern_);
    if (platform::Outcome opened = reader_.open(directory); !opened) {
        failed_ = opened.error().runtime == platform::kErrSystem;
        return false;
    }
    more_ = reader_.next(item_);
    // True does not promise an entry: nextEntry may still skip whatever the directory holds.
    return more_;
}

std::unique_ptr<DirectoryEntry> DirScan::nextEntry() {
    while (more_) {
        platform::DirItem found = item_;
        more_ = reader_.next(item_);
        if (found.name == "." || found.name == "..") continue;
        if (!found.directory && filtered_) {
            std::string lower = found.name;
            platform::lowerAscii(lower);
            if (!wildcardMatch(lower.c_str(), pattern_.c_str(), '*', '?')) continue;
        }
        auto item = std::make_unique<FileItem>();
        item->name = heapText(found.name.c_str(), found.name.size());
        item->isFile = !found.directory;
        // The size field has 32 bits, so a file of 5 GiB is given as 4294967295 instead of
        // wrapping to 1 GiB.
        item->size = found.directory ? 0 : found.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(found.size);
        return std::make_unique<DirectoryEntry>(std::move(item),
                                                found.directory ? FileListEntry::kDirectory : FileListEntry::kFile);
    }
    return nullptr;
}

void DirScan::close() {
    reader_.close();
    more_ = false;
    failed_ = false;
}
