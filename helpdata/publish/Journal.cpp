#include "helpdata/publish/Journal.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

constexpr size_t kCrcDigits = 8;  // a record's CRC, in lower-case hex

const char kHeader[] = "KOHJNL 1\n";

// How long a new journal's lock is waited for: a command that starts holds
// it only while it reads the journal.
constexpr int kLockWaits = 100;
constexpr int kLockWaitMilliseconds = 10;

struct KindName {
    JournalRecord::Kind kind;
    const char* word;
    int fields;
};
const KindName kKinds[] = {
    {JournalRecord::kBegin, "begin", 1}, {JournalRecord::kFile, "file", 1}, {JournalRecord::kDirectory, "dir", 1},
    {JournalRecord::kSkip, "skip", 1},   {JournalRecord::kKeep, "keep", 2}, {JournalRecord::kCreate, "create", 1},
    {JournalRecord::kMove, "move", 2},   {JournalRecord::kDone, "done", 0}, {JournalRecord::kJournal, "journal", 1},
};

const KindName* kindOf(JournalRecord::Kind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

void field(std::string& line, const std::string& text) {
    line += ' ';
    line += std::to_string(text.size());
    line += ':';
    line += text;
}

// Reads "<digits>:<bytes>" at pos; false when it is not there whole.
bool readField(const std::string& text, size_t& pos, size_t end, std::string& out) {
    size_t start = pos;
    size_t length = 0;
    while (pos < end && text[pos] >= '0' && text[pos] <= '9') {
        length = length * 10 + static_cast<size_t>(text[pos] - '0');
        if (length > end) return false;
        ++pos;
    }
    if (pos == start || pos - start > 10 || pos >= end || text[pos] != ':') return false;
    ++pos;
    if (length > end - pos) return false;
    out = text.substr(pos, length);
    pos += length;
    // A NUL has no place in a name.
    return out.find('\0') == std::string::npos;
}

// The record of the line at pos (its end found by its fields, not by a LF,
// since a name may hold one); pos moves past it.
bool readRecord(const std::string& text, size_t& pos, JournalRecord& out) {
    size_t end = text.size();
    size_t blank = text.find(' ', pos);
    if (blank == std::string::npos) return false;
    std::string word = text.substr(pos, blank - pos);
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
        if (word == k.word) kind = &k;
    if (!kind) return false;
    size_t at = blank;
    std::string fields[2];
    for (int i = 0; i < kind->fields; ++i) {
        if (at >= end || text[at] != ' ') return false;
        ++at;
        if (!readField(text, at, end, fields[i])) return false;
    }
    // " " + the CRC's hex digits + LF
    if (end - at < kCrcDigits + 2 || text[at] != ' ' || text[at + kCrcDigits + 1] != '\n') return false;
    uint32_t stored = 0;
    for (size_t i = at + 1; i <= at + kCrcDigits; ++i) {
        char c = text[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        stored = stored << 4 | static_cast<uint32_t>(v);
    }
    if (stored != crc32Of(text.data() + pos, at - pos)) return false;
    out.kind = kind->kind;
    out.path = fields[0];
    out.second = fields[1];
    pos = at + 10;
    return true;
}

}  // namespace

namespace {
// The CRC-32 table of the reflected polynomial, made at compile time.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? kCrcPolynomial ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;
}  // namespace

uint32_t crc32Of(const void* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) crc = kCrcTable.entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string encodeJournalRecord(const JournalRecord& record) {
    const KindName* kind = kindOf(record.kind);
    std::string line = kind->word;
    if (kind->fields >= 1) field(line, record.path);
    if (kind->fields >= 2) field(line, record.second);
    char crc[16];
    std::snprintf(crc, sizeof crc, " %08x\n", static_cast<unsigned>(crc32Of(line.data(), line.size())));
    return line + crc;
}

JournalReading readJournalText(const std::string& text) {
    JournalReading r;
    size_t headerLength = sizeof kHeader - 1;
    if (text.compare(0, headerLength, kHeader) != 0) {
        r.unreadBytes = text.size();
        return r;
    }
    r.header = true;
    size_t pos = headerLength;
    JournalRecord record;
    while (pos < text.size() && readRecord(text, pos, record)) r.records.push_back(record);
    r.unreadBytes = text.size() - pos;
    return r;
}

// ---- the file -------------------------------------------------------------

JournalFile::JournalFile(std::unique_ptr<platform::File> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

JournalFile::~JournalFile() = default;

std::unique_ptr<JournalFile> JournalFile::create(const std::string& path, bool* existed, platform::SystemError* why) {
    *existed = false;
    *why = platform::SystemError();
    platform::Opened file = platform::File::createNew(path.c_str());
    if (!file) {
        *existed = file.error().nameTaken();
        *why = file.error();
        return nullptr;
    }
    std::unique_ptr<JournalFile> journal(new JournalFile(file.take(), path));
    platform::File& f = *journal->file_;
    // Another command starting may hold the lock of the new, empty file for
    // a moment, and remove it as one a killed run left: the lock must be on
    // the file that the name still names. Otherwise the caller looks again.
    platform::Outcome locked = f.tryLock();
    for (int wait = 0; locked.error().runtime == platform::kErrLocked && wait < kLockWaits && f.isAt(path.c_str());
         ++wait) {
        platform::sleepMilliseconds(kLockWaitMilliseconds);
        locked = f.tryLock();
    }
    if (!locked || !f.isAt(path.c_str())) {
        *existed = true;
        return nullptr;
    }
    if (f.write(kHeader, sizeof kHeader - 1) != sizeof kHeader - 1) {
        *why = f.failure();
        platform::removeFile(path.c_str());
        return nullptr;
    }
    return journal;
}

std::unique_ptr<JournalFile> JournalFile::openLocked(const std::string& path, bool* busy) {
    *busy = false;
    // Neither a link nor anything but a file is read as a journal (the
    // roll-back then reports it as damaged).
    std::unique_ptr<platform::File> file = platform::File::open(path.c_str(), "rb+");
    if (!file) {
        *busy = platform::fileExists(path.c_str());
        return nullptr;
    }
    std::unique_ptr<JournalFile> journal(new JournalFile(std::move(file), path));
    platform::File& f = *journal->file_;
    if (!f.tryLock()) {
        *busy = true;
        return nullptr;
    }
    // The journal was removed (and maybe made anew) meanwhile: not this one.
    if (!f.isAt(path.c_str())) return nullptr;
    return journal;
}

platform::Outcome JournalFile::append(const JournalRecord& record) {
    std::string line = encodeJournalRecord(record);
    if (file_->write(line.data(), line.size()) == line.size()) return platform::Outcome();
    return platform::Outcome(file_->failure());
}

platform::Outcome JournalFile::sync() { return file_->sync(); }

bool JournalFile::readAll(std::string& text) {
    text.clear();
    if (!file_->seek(0, SEEK_SET)) return false;
    char buffer[65536];
    size_t n;
    while ((n = file_->read(buffer, sizeof buffer)) > 0) text.append(buffer, n);
    // A read that failed is no end of the journal.
    return !file_->failed();
}

bool JournalFile::remove(platform::SystemError* why) {
    platform::Outcome gone = platform::removeFile(path_.c_str());
    bool removed = gone || gone.error().absent();
    if (!removed && why) *why = gone.error();
    // The journal's directory, whichever separator its name uses.
    size_t slash = path_.find_last_of("/\\");
    platform::syncDirectory(slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash).c_str());
    file_->close();
    return removed;
}
