/*
 * Keeps one platform::File behind a remembered state and opens names through a FileAccess. open
 * and adopt both release the old file, record the new error and set the state by whether a file
 * came back; openRetry builds its attempts on open. The operations go through stream_, while
 * owned_ holds the ownership and stays empty for standard output. close keeps the File object, so
 * failed and failure still answer afterwards.
 */
#include "helpdata/files/FileStream.h"

#include <cstring>

#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileUtil.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace {

constexpr int kRetryMilliseconds = 50;  // between the attempts of openRetry
// A write of up to kWholeWriteItems items is one call; a longer one goes in
// pieces of kWritePieceItems.
constexpr size_t kWholeWriteItems = 32000;
constexpr size_t kWritePieceItems = 32768;

}  // namespace

FileStream::FileStream() : files_(&diskFiles()) {}

FileStream::FileStream(FileAccess& files) : files_(&files) {}

FileStream::FileStream(FileAccess& files, const char* name, const char* mode, int retrySeconds) : files_(&files) {
    openRetry(name, mode, retrySeconds);
}

FileStream::~FileStream() {
    if (stream_ && state_ == kOpen) stream_->close();
    state_ = kClosed;
    dropStream();
}

// Clears the plain pointer together with its owner, so that stream_ does not outlive the file it
// points to. state_ is left alone: callers set it themselves.
void FileStream::dropStream() {
    stream_ = nullptr;
    owned_.reset();
}

void FileStream::attachStdout() {
    dropStream();
    stream_ = &platform::File::standardOutput();
    state_ = kOpen;
    savedError_ = platform::kErrNone;
}

bool FileStream::open(const char* name, const char* mode) {
    // Without a name the stream, its name and its error stay as they were, and the answer is
    // whether it was open already.
    if (!name || !*name) return state_ == kOpen;
    name_ = name;
    // A stream still open from an earlier open is released, not leaked.
    dropStream();
    platform::Opened opened = files_->open(name_.c_str(), mode);
    openFailure_ = opened.error();
    owned_ = opened.take();
    stream_ = owned_.get();
    state_ = stream_ ? kOpen : kOpenFailed;
    savedError_ = openFailure_.runtime;
    return state_ == kOpen;
}

bool FileStream::isRegularFile() const { return state_ == kOpen && stream_ != nullptr && stream_->isRegularFile(); }

bool FileStream::sync() { return stream_ != nullptr && state_ == kOpen && static_cast<bool>(stream_->sync()); }

bool FileStream::adopt(platform::Opened file, const std::string& path) {
    dropStream();
    openFailure_ = file.error();
    owned_ = file.take();
    stream_ = owned_.get();
    // A failed adopt keeps the previous name, unlike open, which stores the name before it tries.
    if (stream_) name_ = path;
    state_ = stream_ ? kOpen : kOpenFailed;
    savedError_ = openFailure_.runtime;
    return stream_ != nullptr;
}

FileStream::OpenRetryResult FileStream::openRetry(const char* name, const char* mode, int t) {
    open(name, mode);
    if (state_ == kOpen) return kOpened;
    if (savedError_ == platform::kErrNoFile) return kNoSuchFile;
    if (savedError_ == platform::kErrTooManyFiles) return kTooManyFiles;
    // t = 2 gives 2000 / 50 = 40 further tries. t = -1 gives -20, which the next line turns into
    // 1; t = 0 leaves no try after the second open.
    int n = (t * 1000) / kRetryMilliseconds;
    if (n < 0) n = -t;
    open(name, mode);
    while (n > 0 && state_ != kOpen) {
        platform::sleepMilliseconds(kRetryMilliseconds);
        open(name, mode);
        --n;
    }
    return state_ == kOpen ? kOpened : kStillFailing;
}

long FileStream::tell() {
    if (state_ != kOpen || !stream_) return -1;
    return stream_->tell();
}

long FileStream::size() {
    if (state_ != kOpen || !stream_) return 0;
    // The length is found by going to the end and back, so the position is saved first: in a
    // ten-byte file standing at 3, end is 10 and the last seek returns to 3.
    long here = stream_->tell();
    if (here < 0 || !stream_->seek(0, SEEK_END)) return -1;
    long end = stream_->tell();
    if (end < 0 || !stream_->seek(here, SEEK_SET)) return -1;
    return end;
}

bool FileStream::reopen(const char* name, const char* mode) {
    if (!stream_ || stream_->isStandardOutput()) return stream_ != nullptr;
    std::unique_ptr<platform::File> file = files_->open(name, mode);
    if (!file) {
        stream_->close();
        return false;
    }
    owned_ = std::move(file);
    stream_ = owned_.get();
    return true;
}

void FileStream::close() {
    if (state_ == kOpen && stream_) {
        stream_->close();
        state_ = kClosed;
    }
}

void FileStream::release() {
    close();
    name_.clear();
}

bool FileStream::flush() { return stream_ != nullptr && stream_->flush(); }

size_t FileStream::read(void* buffer, size_t itemSize, size_t count) {
    if (!stream_ || state_ != kOpen || itemSize == 0) return 0;
    // The division counts whole items: 10 bytes read as items of 4 give 2.
    return stream_->read(buffer, itemSize * count) / itemSize;
}

size_t FileStream::readAt(int64_t offset, void* buffer, size_t bytes) {
    if (!stream_ || state_ != kOpen) return 0;
    return stream_->readAt(offset, buffer, bytes);
}

platform::Mapping FileStream::map(int64_t offset, size_t bytes) {
    if (!stream_ || state_ != kOpen) return platform::Mapping();
    return stream_->map(offset, bytes);
}

bool FileStream::failed() const { return stream_ != nullptr && stream_->failed(); }

platform::SystemError FileStream::failure() const {
    // After a failed open there is no File to ask, so the error kept by open or adopt is the
    // answer.
    if (state_ == kOpenFailed) return openFailure_;
    return stream_ != nullptr ? stream_->failure() : platform::SystemError();
}

bool FileStream::isStdout() { return stream_ != nullptr && stream_->isStandardOutput(); }

size_t FileStream::write(const void* buffer, size_t itemSize, size_t count) {
    if (!stream_ || state_ != kOpen || itemSize == 0) return 0;
    if (count <= kWholeWriteItems) return stream_->write(buffer, itemSize * count) / itemSize;
    const char* p = static_cast<const char*>(buffer);
    size_t total = 0;
    while (total < count) {
        // 65541 items go as 32768, 32768 and 5; 32001 items still fit in one piece.
        size_t piece = count - total < kWritePieceItems ? count - total : kWritePieceItems;
        size_t written = stream_->write(p, itemSize * piece) / itemSize;
        total += written;
        if (written < piece) break;
        p += piece * itemSize;
    }
    return total;
}

bool FileStream::seek(long offset, int origin) {
    return state_ == kOpen && stream_ != nullptr && stream_->seek(offset, origin);
}

bool FileStream::exists() {
    // A name that the last open did not find is answered without asking the disk again, even if
    // the file has appeared since.
    if (name_.empty() || savedError_ == platform::kErrNoFile) return false;
    if (stream_) return true;
    return fileExists(*files_, name_.c_str());
}
