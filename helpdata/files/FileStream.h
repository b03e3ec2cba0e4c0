// FileStream: a thin object over one open file, with a remembered state and
// a bounded retry on open.
//
// States: 0 open, 1 open failed, 2 not opened, 3 closed. tell, seek, size,
// read, write and close look at the state, not at the stream.
//
// A name is opened through the FileAccess the stream was made with (the
// files themselves unless one is given): a kohcfg run's readers see the
// files as the run has changed them (FileAccess.h). The stream knows
// nothing of the run that may stand behind it.
// Runtime error numbers are those of platform/errors.h (10: no such file).
#ifndef KOH_HELPDATA_FILES_FILESTREAM_H
#define KOH_HELPDATA_FILES_FILESTREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/file.h"

class FileAccess;

class FileStream {
public:
    enum State : unsigned char { kOpen = 0, kOpenFailed = 1, kNotOpened = 2, kClosed = 3 };
    // What openRetry gives: open, still failing after the retries, or the
    // saved error number itself for the two failures that are not retried.
    enum OpenRetryResult : int {
        kOpened = 0,
        kStillFailing = 1,
        kNoSuchFile = platform::kErrNoFile,          // 10
        kTooManyFiles = platform::kErrTooManyFiles,  // 24
    };

    // Opens names through diskFiles().
    FileStream();
    // Opens names through files, which must outlive the stream.
    explicit FileStream(FileAccess& files);
    // Opens name through openRetry; every caller passes -1 as the retry time.
    FileStream(FileAccess& files, const char* name, const char* mode, int retrySeconds);
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // true when open afterwards. A NULL or empty name changes nothing.
    virtual bool open(const char* name, const char* mode);
    virtual long tell();
    // The file's length; 0 when the stream is not open, -1 when the system
    // could not tell it (failure() says why).
    virtual long size();
    // Re-opens the stream on name; the object's fields are not changed. On
    // failure the stream is left closed and false is returned.
    virtual bool reopen(const char* name, const char* mode);
    virtual void close();
    virtual void release();
    // true when what was written reached the system.
    virtual bool flush();
    virtual size_t read(void* buffer, size_t itemSize, size_t count);
    // Up to bytes bytes at offset, straight into buffer, the position left
    // where it is (File::readAt); 0 when the stream is not open.
    size_t readAt(int64_t offset, void* buffer, size_t bytes);
    // bytes bytes at offset mapped read-only (File::map); empty when the
    // stream is not open or the system does not map the file.
    platform::Mapping map(int64_t offset, size_t bytes);
    virtual bool isStdout();
    // Items written; pieces of at most 32768 items above 32000, stopping at
    // the first short piece.
    virtual size_t write(const void* buffer, size_t itemSize, size_t count);
    // true when the stream is open and now stands at the position.
    virtual bool seek(long offset, int origin);
    // Opens name; a failure other than kNoSuchFile and kTooManyFiles is
    // tried again (retry time -1: three opens in all, 50 ms before the last).
    virtual OpenRetryResult openRetry(const char* name, const char* mode, int retrySeconds);
    virtual bool exists();

    // The stream takes file (opened elsewhere; null makes the open fail),
    // its name becoming path. true when open.
    bool adopt(platform::Opened file, const std::string& path);
    // Makes what was written durable on the disk (File::sync); false when
    // that fails or the stream is not open.
    bool sync();

    // Whether a read, write or close of the file failed: the system's
    // error, never the end of the file (read gives fewer items for both).
    // A new open clears it.
    bool failed() const;
    // Why the last open failed, or else the first failure of the open
    // file; none when nothing failed.
    platform::SystemError failure() const;

    bool isOpen() const { return state_ == kOpen; }
    // Whether the file open is a regular file (not a FIFO or a device).
    bool isRegularFile() const;
    const char* getName() const { return name_.c_str(); }
    platform::RuntimeError savedError() const { return savedError_; }
    State state() const { return state_; }
    // Makes this object write to the process's standard output.
    void attachStdout();

private:
    void dropStream();

    FileAccess* files_;
    std::unique_ptr<platform::File> owned_;  // the file this stream opened or was given
    platform::File* stream_ = nullptr;       // owned_, or the process's standard output
    platform::RuntimeError savedError_ = platform::kErrNone;
    platform::SystemError openFailure_;
    State state_ = kNotOpened;
    std::string name_;
};

#endif
