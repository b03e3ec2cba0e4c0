#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/ByteOrder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"
#include "platform/file.h"

// The structures read (PKWARE application note; numbers little-endian,
// signatures compared as the bytes "P" "K" and two type bytes):
//
// End of central directory record, 22 bytes (+ comment):
//   0  4  signature 50 4B 05 06
//   16 4  offset of the start of the central directory
//   20 2  comment length (only used to tell a real record from look-alike
//         bytes inside a comment)
// Central directory header, 46 bytes, then name, extra field, comment:
//   0  4  signature 50 4B 01 02
//   10 2  compression method (0: stored)
//   20 4  compressed size
//   28 2  file name length
//   30 2  extra field length
//   32 2  file comment length
//   42 4  relative offset of the local header
// Local file header, 30 bytes, then name, extra field, data:
//   0  4  signature 50 4B 03 04
//   22 4  uncompressed size (the number of data bytes read)
//   26 2  file name length
//   28 2  extra field length
// Offsets are used as they stand: the archive begins at offset 0 of the file.

namespace {

const uint32_t kEndSignature = 0x504B0506;
const uint32_t kCentralSignature = 0x504B0102;
const uint32_t kLocalSignature = 0x504B0304;
const int kEndSize = ZipReader::kEndRecordSize;
const int kCentralSize = 46;
const int kLocalSize = 30;
// Fields of the end record, a central directory header and a local header.
const int kEndDirectoryOffset = 16;
const int kEndCommentLength = 20;
const int kCentralMethod = 10;
const int kCentralCompressedSize = 20;
const int kCentralNameLength = 28;
const int kCentralExtraLength = 30;
const int kCentralCommentLength = 32;
const int kCentralLocalHeader = 42;
const int kLocalUncompressedSize = 22;
const int kLocalNameLength = 26;
const int kLocalExtraLength = 28;
const int kMaxCommentLength = 0xFFFF;
// The central directory is read in pieces of this size, or mapped when larger.
const int64_t kDirectoryPiece = 64 * 1024;
// A member mapped (mapMember) is larger than this; a smaller one is read.
const uint32_t kMappedMemberSize = 16 * 1024;

// n bytes at offset, straight into buffer.
bool readExactly(FileStream& f, int64_t offset, void* buffer, size_t n) { return f.readAt(offset, buffer, n) == n; }

}  // namespace

// The central directory as far as it is readable: the entries in directory
// order up to the first that does not fit, the first entry of each
// (case-folded) name, and whether every entry fits. Built for a reader
// asked for a second member; a single lookup walks the directory in place.
// Both answer alike: a name found before an entry that does not fit is
// found, any other makes the archive invalid.
struct ZipReader::Directory {
    struct Entry {
        uint32_t nameStart;  // in names
        uint16_t nameLength;
        uint16_t method;
        uint32_t compressedSize;
        uint32_t localHeaderOffset;
    };
    std::vector<Entry> entries;
    std::string names;        // stored names, as written
    std::string foldedNames;  // the same, A to Z folded; byFoldedName points into it
    std::unordered_map<std::string_view, uint32_t> byFoldedName;
    bool sound = true;
};

namespace {

std::unique_ptr<char[]> copyOf(const char* text) { return text ? heapText(text) : nullptr; }

}  // namespace

ZipReader::ZipReader(FileAccess& files, const char* path) : files_(files), path_(copyOf(path)) {}

ZipReader::~ZipReader() { closeArchive(); }

void ZipReader::reset() { entry_ = EntryInfo(); }

void ZipReader::closeArchive() {
    if (stream_) stream_->close();
}

platform::Presence ZipReader::presence() {
    examineFailure_ = platform::SystemError();
    if (!path_) return platform::Presence::kAbsent;
    if (openedBefore_) return platform::Presence::kPresent;
    platform::SystemError error;
    platform::Presence there = filePresence(files_, path_.get(), &error);
    // A directory is no archive: the system's refusal to open it says so.
    if (there == platform::Presence::kUnknown && platform::isDirectory(path_.get())) return platform::Presence::kAbsent;
    if (there == platform::Presence::kUnknown) {
        examineFailure_ = error;
        failOnSystemError();
    }
    return there;
}

bool ZipReader::failedToRead() const {
    if (examineFailure_.failed() || notRegular_) return true;
    if (!stream_) return false;
    // A directory is no archive: opening it fails, and that says so.
    if (stream_->state() == FileStream::kOpenFailed)
        return stream_->savedError() != platform::kErrNoFile && !platform::isDirectory(path_.get());
    return stream_->failed();
}

void ZipReader::failOnSystemError() {
    if (!failedToRead()) return;
    std::string text = notRegular_ ? std::string("not a regular file")
                                   : (examineFailure_.failed() ? examineFailure_ : stream_->failure()).text();
    closeArchive();
    files_.archiveUnreadable(path_.get(), text);
}

ZipReader::Result ZipReader::open() {
    examineFailure_ = platform::SystemError();
    notRegular_ = false;
    if (!path_) return kNoPath;
    if (!stream_) stream_ = std::make_unique<FileStream>(files_);
    if (!stream_->open(path_.get(), "rb")) return kCannotOpen;
    if (!stream_->isRegularFile()) {
        // A FIFO would keep every read waiting, a device gives no archive.
        closeArchive();
        notRegular_ = true;
        return kCannotOpen;
    }
    openedBefore_ = true;
    if (!findEndRecord()) {
        Result rc = stream_->failed() ? kReadFailed : kNoEndRecord;
        closeArchive();
        return rc;
    }
    return kRead;
}

// The end record is looked for 22 bytes before the end (an archive without
// a comment), then at every position further back as far as a comment can
// reach. A record whose comment length reaches exactly to the end of the
// file is preferred over look-alike bytes found nearer the end.
bool ZipReader::findEndRecord() {
    FileStream& f = *stream_;
    if (!f.seek(0, SEEK_END)) return false;
    int64_t length = f.tell();
    if (length < kEndSize) return false;
    int64_t windowStart = length - kEndSize - kMaxCommentLength;
    if (windowStart < 0) windowStart = 0;
    std::vector<unsigned char> tail;
    int64_t found = -1;
    unsigned char probe[kEndSize];
    if (!readExactly(f, length - kEndSize, probe, kEndSize)) return false;
    if (readBE32(probe) == kEndSignature) {
        found = length - kEndSize;
    } else {
        tail.resize(static_cast<size_t>(length - windowStart));
        if (!readExactly(f, windowStart, tail.data(), tail.size())) return false;
        int64_t first = -1;
        for (int64_t at = length - kEndSize - 1; at >= windowStart; --at) {
            const unsigned char* p = tail.data() + (at - windowStart);
            if (readBE32(p) != kEndSignature) continue;
            if (first < 0) first = at;
            if (at + kEndSize + readLE16(p + kEndCommentLength) == length) {
                found = at;
                break;
            }
        }
        if (found < 0) found = first;
        if (found < 0) return false;
        std::memcpy(probe, tail.data() + (found - windowStart), kEndSize);
    }
    bool same = length == archiveLength_ && found == endRecordOffset_ && std::memcmp(probe, endRecord_, kEndSize) == 0;
    if (!same) {
        directory_.reset();
        lookups_ = 0;
    }
    archiveLength_ = length;
    endRecordOffset_ = found;
    std::memcpy(endRecord_, probe, kEndSize);
    centralDirectoryOffset_ = readLE32(probe + kEndDirectoryOffset);
    return true;
}

// Walks the central directory from its start to the first header that is
// short or has another signature (the end record ends a sound directory),
// and calls visit (header, name) for every entry with data until visit
// answers false. The directory is read where it lies when mapped is given
// (the whole of it, with the end record), otherwise in pieces straight
// into one buffer. false when an entry met does not fit: its header and
// names would run into the end record, or the member it describes would
// run past the archive's end.
template <class Visit>
ZipReader::Walk ZipReader::walkDirectory(Visit&& visit, const unsigned char* mapped) {
    FileStream& f = *stream_;
    int64_t pos = centralDirectoryOffset_;
    if (pos > endRecordOffset_) return Walk::kWhole;
    // Pieces of kDirectoryPiece, or the directory when it is smaller (with
    // the end record); a larger entry (its three fields reach 196,605 bytes)
    // grows the buffer to its size. Only what is left over of an entry cut
    // by a piece's end is moved.
    const int64_t directoryEnd = endRecordOffset_ + kEndSize;
    int64_t directorySize = directoryEnd - pos;
    size_t size;
    // bytes[at, have) are the directory's from offset bufferStart + at on.
    size_t at = 0, have = 0;
    int64_t bufferStart = pos;
    int64_t readFrom = pos;
    const unsigned char* bytes;
    std::unique_ptr<unsigned char[]> pieces;
    if (mapped) {
        bytes = mapped;
        size = have = static_cast<size_t>(directorySize);
        readFrom = directoryEnd;
    } else {
        size = static_cast<size_t>(directorySize < kDirectoryPiece ? directorySize : kDirectoryPiece);
        pieces = std::unique_ptr<unsigned char[]>(new unsigned char[size]);
        bytes = pieces.get();
    }
    auto available = [&](size_t n) {
        if (have - at >= n) return true;
        if (readFrom >= directoryEnd) return false;
        if (n > size) {
            std::unique_ptr<unsigned char[]> larger(new unsigned char[n]);
            std::memcpy(larger.get(), pieces.get() + at, have - at);
            pieces = std::move(larger);
            size = n;
        } else {
            std::memmove(pieces.get(), pieces.get() + at, have - at);
        }
        bytes = pieces.get();
        bufferStart += static_cast<int64_t>(at);
        have -= at;
        at = 0;
        while (have < n && readFrom < directoryEnd) {
            int64_t left = directoryEnd - readFrom;
            size_t want = static_cast<int64_t>(size - have) < left ? size - have : static_cast<size_t>(left);
            size_t got = f.readAt(readFrom, pieces.get() + have, want);
            // Short at the end of the file (it shrank), or failed.
            readFrom = got < want ? directoryEnd : readFrom + static_cast<int64_t>(got);
            have += got;
        }
        return have >= n;
    };
    // A read that failed is no end of the directory.
    auto ended = [&f] { return f.failed() ? Walk::kFailed : Walk::kWhole; };
    for (;;) {
        // The entries wholly in the buffer and before the end record, without
        // a call: the walk of a large directory is this loop.
        const unsigned char* base = bytes;
        size_t limit = have;
        if (endRecordOffset_ - bufferStart < static_cast<int64_t>(limit))
            limit = static_cast<size_t>(endRecordOffset_ - bufferStart);
        while (have - at >= kCentralSize) {
            const unsigned char* h = base + at;
            if (readBE32(h) != kCentralSignature) return ended();
            size_t next = at + kCentralSize + readLE16(h + kCentralNameLength) + readLE16(h + kCentralExtraLength) +
                          readLE16(h + kCentralCommentLength);
            if (next > limit) break;
            uint32_t compressed = readLE32(h + kCentralCompressedSize);
            if (compressed != 0) {
                if (static_cast<int64_t>(readLE32(h + kCentralLocalHeader)) + kLocalSize + compressed > archiveLength_)
                    return Walk::kInvalid;
                if (!visit(h, reinterpret_cast<const char*>(h + kCentralSize))) return ended();
            }
            at = next;
        }
        // One entry cut by the buffer's end, or that runs into the end record.
        if (!available(kCentralSize)) return ended();
        const unsigned char* h = bytes + at;
        if (readBE32(h) != kCentralSignature) return ended();
        pos = bufferStart + static_cast<int64_t>(at);
        uint32_t compressed = readLE32(h + kCentralCompressedSize);
        size_t variableLength = static_cast<size_t>(readLE16(h + kCentralNameLength)) +
                                readLE16(h + kCentralExtraLength) + readLE16(h + kCentralCommentLength);
        uint32_t local = readLE32(h + kCentralLocalHeader);
        if (pos + kCentralSize + static_cast<int64_t>(variableLength) > endRecordOffset_) return Walk::kInvalid;
        if (compressed != 0 && static_cast<int64_t>(local) + kLocalSize + compressed > archiveLength_)
            return Walk::kInvalid;
        if (!available(kCentralSize + variableLength)) return ended();
        h = bytes + at;
        if (compressed != 0 && !visit(h, reinterpret_cast<const char*>(h + kCentralSize))) return ended();
        at += kCentralSize + variableLength;
    }
}

// A directory larger than a piece is mapped, and read in pieces when the
// system does not map the archive. *lost: the archive shrank under the
// mapping, and what the walk met may be bytes gone, read as 0.
template <class Visit>
ZipReader::Walk ZipReader::walkMapped(Visit& visit, bool* lost) {
    *lost = false;
    int64_t directorySize = endRecordOffset_ + kEndSize - centralDirectoryOffset_;
    if (centralDirectoryOffset_ > endRecordOffset_ || directorySize <= kDirectoryPiece) return walkDirectory(visit);
    platform::Mapping mapped = stream_->map(centralDirectoryOffset_, static_cast<size_t>(directorySize));
    if (!mapped) return stream_->failed() ? Walk::kFailed : walkDirectory(visit);
    // Read from the disk through this mapping, a directory of megabytes is
    // cached in huge pages, which the mappings of later requests map whole.
    mapped.preferHugePages();
    Walk walk = walkDirectory(visit, mapped.data());
    *lost = mapped.lost();
    return walk;
}

bool ZipReader::readDirectory() {
    if (directory_) return true;
    std::unique_ptr<Directory> dir(new Directory);
    Walk walk = walkDirectory([&](const unsigned char* h, const char* name) {
        uint16_t nameLength = readLE16(h + kCentralNameLength);
        dir->entries.push_back({static_cast<uint32_t>(dir->names.size()), nameLength, readLE16(h + kCentralMethod),
                                readLE32(h + kCentralCompressedSize), readLE32(h + kCentralLocalHeader)});
        dir->names.append(name, nameLength);
        return true;
    });
    if (walk == Walk::kFailed) return false;
    dir->sound = walk == Walk::kWhole;
    dir->foldedNames = dir->names;
    platform::lowerAscii(&dir->foldedNames[0], dir->foldedNames.size());
    dir->byFoldedName.reserve(dir->entries.size());
    for (uint32_t i = 0; i < dir->entries.size(); ++i) {
        const Directory::Entry& e = dir->entries[i];
        dir->byFoldedName.emplace(std::string_view(dir->foldedNames).substr(e.nameStart, e.nameLength), i);
    }  // emplace keeps the first entry of a name
    directory_ = std::move(dir);
    return true;
}

// The member of a name is the first entry with data of that name in
// directory order. That choice is made at the entry itself, whatever
// follows (later entries of the same name are never chosen), so a walk
// stops at the first match, and the index keeps the first entry of each
// name. An entry that does not fit, met before the match, makes the archive
// invalid.
ZipReader::Result ZipReader::findEntry(char* name) {
    entry_.localHeaderOffset = -1;
    foundMethod_ = 0;
    if (!name) return kNotFound;
    size_t n = std::strlen(name);
    platform::lowerAscii(name, n);
    if (!directory_ && lookups_++ == 0) {
        // One member asked for: the names are compared where they lie.
        bool found = false;
        auto match = [&](const unsigned char* h, const char* entryName) {
            if (readLE16(h + kCentralNameLength) != n) return true;
            for (size_t i = 0; i < n; ++i)
                if (platform::asciiLower(entryName[i]) != name[i]) return true;
            entry_.localHeaderOffset = readLE32(h + kCentralLocalHeader);
            foundMethod_ = readLE16(h + kCentralMethod);
            found = true;
            return false;
        };
        bool lost;
        Walk walk = walkMapped(match, &lost);
        if (lost) {
            // The file shrank under the mapping: the walk is read again, as
            // the file stands now.
            entry_.localHeaderOffset = -1;
            foundMethod_ = 0;
            found = false;
            walk = walkDirectory(match);
        }
        if (found) return kRead;
        if (walk == Walk::kFailed) return kReadFailed;
        return walk == Walk::kWhole ? kNotFound : kNoEndRecord;
    }
    if (!readDirectory()) return kReadFailed;
    auto hit = directory_->byFoldedName.find(std::string_view(name, n));
    if (hit == directory_->byFoldedName.end()) return directory_->sound ? kNotFound : kNoEndRecord;
    const Directory::Entry& e = directory_->entries[hit->second];
    entry_.localHeaderOffset = e.localHeaderOffset;
    foundMethod_ = e.method;
    return kRead;
}

bool ZipReader::seekEntryData() {
    FileStream& f = *stream_;
    entry_.dataOffset = -1;
    unsigned char h[kLocalSize];
    if (!readExactly(f, entry_.localHeaderOffset, h, kLocalSize) || readBE32(h) != kLocalSignature) return false;
    uint32_t size = readLE32(h + kLocalUncompressedSize);
    int64_t data =
        entry_.localHeaderOffset + kLocalSize + readLE16(h + kLocalNameLength) + readLE16(h + kLocalExtraLength);
    if (data + static_cast<int64_t>(size) > archiveLength_) return false;  // checked before anything is allocated
    entry_.size = size;
    entry_.dataOffset = data;
    return true;
}

ZipReader::Result ZipReader::findMember(char* name, bool checkOnly) {
    unreadBytes_ = 0;
    Result rc = open();
    if (rc != kRead) {
        failOnSystemError();
        return rc;
    }
    rc = findEntry(name);
    if (rc != kRead) {
    } else if (checkOnly) {
        rc = kPresent;
    } else if (foundMethod_ != 0) {
        rc = kCompressed;  // its bytes are not the member's
    } else if (!seekEntryData()) {
        rc = kReadFailed;
    }
    if (rc != kRead) {
        failOnSystemError();
        closeArchive();
    }
    return rc;
}

ZipReader::Result ZipReader::readMember(char* name, bool checkOnly) {
    Result rc = findMember(name, checkOnly);
    if (rc != kRead) return rc;
    return readFoundMember();
}

ZipReader::Result ZipReader::readFoundMember() {
    Result rc = kRead;
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(entry_.size) + 1]);
    if (readExactly(*stream_, entry_.dataOffset, buffer.get(), entry_.size)) {
        buffer[entry_.size] = '\0';
        entry_.data = std::move(buffer);
    } else {
        entry_.dataOffset = -1;
        rc = kReadFailed;
    }
    failOnSystemError();
    closeArchive();
    return rc;
}

namespace {

// A copy of a member name with "/" separators.
std::unique_ptr<char[]> memberName(const char* name) {
    std::unique_ptr<char[]> copy = copyOf(name);
    for (char* p = copy.get(); p && *p; ++p)
        if (*p == '\\') *p = '/';
    return copy;
}

}  // namespace

ZipReader::Result ZipReader::openMember(const char* name) {
    reset();
    std::unique_ptr<char[]> copy = memberName(name);
    Result rc = findMember(copy.get(), false);
    if (rc == kRead) unreadBytes_ = entry_.size;
    if (rc == kRead && unreadBytes_ == 0) closeArchive();
    return rc;
}

size_t ZipReader::readOpenMember(void* buffer, size_t n) {
    if (unreadBytes_ == 0) return 0;
    if (n > unreadBytes_) n = unreadBytes_;
    size_t got = stream_->readAt(entry_.dataOffset + (entry_.size - unreadBytes_), buffer, n);
    unreadBytes_ = got < n ? 0 : unreadBytes_ - got;
    if (got < n) failOnSystemError();
    if (unreadBytes_ == 0) closeArchive();
    return got;
}

ZipReader::Result ZipReader::loadMember(EditBuffer& buffer, const char* name) { return loadInto(buffer, name, false); }

ZipReader::Result ZipReader::mapMember(EditBuffer& buffer, const char* name) { return loadInto(buffer, name, true); }

ZipReader::Result ZipReader::loadInto(EditBuffer& buffer, const char* name, bool mapLarge) {
    std::unique_ptr<char[]> copy = memberName(name);
    Result rc = findMember(copy.get(), false);
    bool mapping = rc == kRead && mapLarge && entry_.size > kMappedMemberSize;
    platform::Mapping mapped;
    if (mapping) mapped = stream_->map(entry_.dataOffset, entry_.size);
    if (mapping && stream_->failed()) {
        rc = kReadFailed;
        failOnSystemError();
        closeArchive();
    } else if (mapped) {
        closeArchive();
    } else if (rc == kRead) {
        rc = readFoundMember();
    }
    buffer.setLastResult(rc);
    if (rc != kRead) return rc;
    if (mapped) buffer.takeMapping(std::move(mapped));
    else buffer.takeText(std::move(entry_.data), static_cast<int32_t>(entry_.size));
    buffer.setName(name);
    return rc;
}

ZipReader::Result ZipReader::checkMember(const char* name) {
    reset();
    std::unique_ptr<char[]> copy = copyOf(name);
    return readMember(copy.get(), true);
}

RString ZipReader::listMembers(const char* pattern) {
    RString list;
    std::string p = pattern ? pattern : "";
    for (size_t at; (at = p.find("*.*")) != std::string::npos;) p.replace(at, 3, "*");
    if (open() != kRead) {
        failOnSystemError();
        return list;
    }
    size_t star = p.find('*'), query = p.find('?');
    size_t firstWildcard = star < query ? star : query;  // 0-based; npos when none
    size_t minimumLength = firstWildcard == std::string::npos ? 0 : firstWildcard + 1;
    if (!readDirectory() || !directory_->sound) {
        failOnSystemError();
        closeArchive();
        return list;
    }
    platform::lowerAscii(&p[0], p.size());
    std::string name;
    for (const Directory::Entry& e : directory_->entries) {
        if (e.nameLength < minimumLength) continue;
        name.assign(directory_->names, e.nameStart, e.nameLength);
        platform::lowerAscii(name);
        if (wildcardMatch(name.c_str(), p.c_str(), '*', '?')) {
            list += name.c_str();
            list += " ";
        }
    }
    closeArchive();
    return list;
}

int ZipReader::countCompressedMembers() {
    if (open() != kRead) {
        failOnSystemError();
        return -1;
    }
    int compressed = 0;
    Walk walk = walkDirectory([&](const unsigned char* h, const char*) {
        if (readLE16(h + kCentralMethod) != 0) ++compressed;
        return true;
    });
    failOnSystemError();
    closeArchive();
    return walk == Walk::kWhole ? compressed : -1;
}
