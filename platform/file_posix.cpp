#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/fault.h"
#include "platform/path.h"

namespace platform {

namespace {

constexpr size_t kRandomPartLength = 6;  // of a unique name
constexpr int kUniqueNameAttempts = 100;

thread_local RuntimeError tlsError = kErrNone;
thread_local int tlsErrno = 0;
thread_local bool tlsNotRegular = false;
thread_local bool tlsNameTaken = false;
thread_local bool tlsExamineFailed = false;

constexpr size_t kReadBufferSize = 64 * 1024;

bool setFailure(int posixErrno) {
    setLastError(runtimeErrorFromErrno(posixErrno), posixErrno);
    return false;
}

// A failure the fault seam makes: false with it set.
bool setInjected(int runtimeError) { return setFailure(fault::errnoOf(runtimeError)); }

// Whether the fault seam fails this call on name (the failure set then).
bool seamFails(fault::Call call, const std::string& name) {
    int injected = fault::onCall(call, name);
    return injected != 0 && !setInjected(injected);
}

// dir joined with name by the separator sep; name alone for an empty dir.
std::string joinName(const std::string& dir, char sep, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '\\' || dir.back() == '/') return dir + name;
    return dir + sep + name;
}

// The separator of the caller's spelling of dir: "\\" when it uses them.
char separatorOf(const std::string& dir) { return dir.find('\\') != std::string::npos ? '\\' : '/'; }

// Six characters for a unique name: lower case and digits only, so that no
// two of them differ only in case.
std::string randomPart() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                           static_cast<uint64_t>(getpid())};
    std::string part(kRandomPartLength, '0');
    for (char& c : part) c = kChars[generator() % (sizeof kChars - 1)];
    return part;
}

// fsync, again after an interruption; false with errno set.
bool syncDescriptor(int fd) {
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Removes name in the directory dirFd without following links; the fault
// seam names it shown. false with the failure set.
bool removeTreeAt(int dirFd, const char* name, const std::string& shown) {
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || setFailure(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (seamFails(fault::Call::kUnlink, shown)) return false;
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT || setFailure(errno);
    }
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return setFailure(errno);
    DIR* d = fdopendir(fd);
    if (!d) {
        int e = errno;
        ::close(fd);
        return setFailure(e);
    }
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    bool ok = errno == 0 || setFailure(errno);
    for (const std::string& child : names)
        ok = removeTreeAt(::dirfd(d), child.c_str(), joinName(shown, separatorOf(shown), child)) && ok;
    closedir(d);
    if (!ok || seamFails(fault::Call::kUnlink, shown)) return false;
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT || setFailure(errno);
}

}  // namespace

bool copyContents(File& in, File& out) {
    char buf[64 * 1024];
    while (true) {
        size_t n = in.read(buf, sizeof buf);
        if (n == 0) return !in.failed();
        if (out.write(buf, n) != n) return false;
    }
}

RuntimeError runtimeErrorFromErrno(int e) {
    switch (e) {
    case 0: return kErrNone;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return kErrNoFile;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return kErrLocked;
    default: return kErrSystem;
    }
}

RuntimeError lastError() { return tlsError; }

SystemError lastSystemError() { return SystemError{tlsError, tlsErrno}; }

std::string SystemError::text() const {
    if (code != 0) return std::strerror(code);
    switch (runtime) {
    case kErrNone: return "No error";
    case kErrNoFile: return std::strerror(ENOENT);
    case kErrLocked: return "The file is in use by another process";
    case kErrTooManyFiles: return std::strerror(EMFILE);
    default: return "System error";
    }
}

std::string lastErrorText() { return tlsNotRegular ? "not a regular file" : lastSystemError().text(); }

WriteRefusal SystemError::refusal() const {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return WriteRefusal::kDiskFull;
    case EROFS: return WriteRefusal::kReadOnly;
    default: return WriteRefusal::kNone;
    }
}

WriteRefusal lastRefusal() { return lastSystemError().refusal(); }

void setNotRegularFile() {
    setLastError(kErrSystem, 0);
    tlsNotRegular = true;
}

void setLastError(RuntimeError runtimeError, int posixErrno) {
    tlsError = runtimeError;
    tlsErrno = posixErrno;
    tlsNotRegular = false;
}

// ---- File -----------------------------------------------------------------

std::unique_ptr<File> File::open(const char* path, const char* mode) { return open(path, mode, nullptr); }

std::unique_ptr<File> File::open(const char* path, const char* mode, const char* seamName) {
    std::unique_ptr<File> f(new File);
    if (seamName) f->logicalName_ = seamName;
    if (!f->openMode(path, mode)) return nullptr;
    return f;
}

File& File::standardOutput() {
    // Never destroyed: output written while the process ends still has it.
    static File* out = [] {
        File* f = new File;  // NOLINT(cppcoreguidelines-owning-memory): never destroyed, as above
        f->fd_ = STDOUT_FILENO;
        f->writable_ = true;
        f->isStdout_ = true;
        f->hostName_ = "/dev/stdout";
        f->logicalName_ = "stdout";
        return f;
    }();
    return *out;
}

File::~File() { close(); }

bool File::openMode(const char* path, const char* mode) {
    if (!path || !*path || !mode) return setFailure(ENOENT);
    int flags = 0;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return setFailure(EINVAL);
    }
    if (logicalName_.empty()) logicalName_ = path;
    if (int injected = fault::onOpen(logicalName_)) return setInjected(injected);
    // A file opened for reading is tried as spelled first; only a name that
    // is not there is looked up without case. (One made or written reuses a
    // name that differs only in case: it is looked up before.)
    bool creates = (flags & O_CREAT) != 0;
    // A read-only open never waits: a FIFO without a writer opens at once
    // (its reads then block again, as they always did).
    int waitless = (flags & O_ACCMODE) == O_RDONLY ? O_NONBLOCK : 0;
    if (creates) noteNameChange();
    hostName_ = creates ? hostPath(path) : separatorsToHost(path);
    int fd = ::open(hostName_.c_str(), flags | waitless | O_CLOEXEC, 0666);
    if (fd < 0 && !creates && (errno == ENOENT || errno == ENOTDIR)) {
        std::string found = hostPath(path);
        if (found != hostName_) {
            hostName_ = found;
            fd = ::open(hostName_.c_str(), flags | waitless | O_CLOEXEC, 0666);
        }
    }
    if (fd < 0) return setFailure(errno);
    struct stat st;
    bool examined = fstat(fd, &st) == 0;
    if (examined && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return setFailure(EISDIR);
    }
    regular_ = examined && S_ISREG(st.st_mode);
    if (waitless && !regular_ && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int e = errno;
        ::close(fd);
        return setFailure(e);
    }
    fd_ = fd;
    // Appends go to the end, wherever that is: the position is asked for.
    pos_ = (flags & O_APPEND) != 0 ? kUnknownPosition : 0;
    text_ = std::strchr(mode, 'b') == nullptr;
    readable_ = (flags & O_ACCMODE) != O_WRONLY;
    writable_ = (flags & O_ACCMODE) != O_RDONLY;
    buffered_ = readable_ && !writable_;
    positional_ = buffered_ && examined && S_ISREG(st.st_mode);
    eof_ = error_ = pendingCR_ = false;
    failure_ = SystemError();
    rpos_ = rlen_ = 0;
    setLastError(kErrNone, 0);
    return true;
}

std::unique_ptr<File> File::createUnique(const char* dir, const char* prefix, std::string* created) {
    std::string d = dir ? dir : "";
    return createIn(d, separatorOf(d), prefix ? prefix : "", created);
}

std::unique_ptr<File> File::createBeside(const char* path, const char* tag, std::string* created) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.empty()) {
        setFailure(ENOENT);
        return nullptr;
    }
    return createIn(dir, slash == std::string::npos ? '/' : p[slash], base + (tag ? tag : ""), created);
}

std::unique_ptr<File> File::createIn(const std::string& dir, char sep, const std::string& prefix,
                                     std::string* created) {
    std::string faultName = joinName(dir, sep, prefix);
    if (int injected = fault::onCreate(faultName)) {
        setInjected(injected);
        return nullptr;
    }
    std::string host = dir.empty() ? std::string() : hostPath(dir);
    noteNameChange();
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        std::string name = prefix + randomPart();
        std::string hostName = joinName(host, '/', name);
        // O_EXCL: neither an existing file nor a link planted at the name.
        int fd = ::open(hostName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            setFailure(errno);
            return nullptr;
        }
        if (created) *created = joinName(dir, sep, name);
        return newlyMade(fd, false, hostName, faultName);
    }
    setFailure(EEXIST);
    return nullptr;
}

std::unique_ptr<File> File::newlyMade(int fd, bool readable, const std::string& hostName,
                                      const std::string& logicalName) {
    std::unique_ptr<File> f(new File);
    f->fd_ = fd;
    f->pos_ = 0;
    f->readable_ = readable;
    f->writable_ = true;
    f->regular_ = true;
    f->hostName_ = hostName;
    f->logicalName_ = logicalName;
    setLastError(kErrNone, 0);
    return f;
}

bool File::reopen(const char* path, const char* mode, const char* seamName) {
    close();
    logicalName_ = seamName ? seamName : "";
    return openMode(path, mode);
}

std::unique_ptr<File> File::createNew(const char* path, const char* seamName) {
    tlsNameTaken = false;
    if (!path || !*path) {
        setFailure(ENOENT);
        return nullptr;
    }
    std::string logical = seamName ? seamName : path;
    if (int injected = fault::onCreate(logical)) {
        setInjected(injected);
        return nullptr;
    }
    std::string host = hostPath(path);
    noteNameChange();
    // O_EXCL: neither an existing file nor a link planted at the name.
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        tlsNameTaken = errno == EEXIST;
        setFailure(errno);
        return nullptr;
    }
    return newlyMade(fd, true, host, logical);
}

bool File::nameTaken() { return tlsNameTaken; }

void File::dropReadBuffer() {
    rpos_ = rlen_ = 0;
    pendingCR_ = false;
}

size_t File::readOnce(char* buffer, size_t bytes) {
    if (seamFails(fault::Call::kRead, logicalName_)) {
        fail();
        return 0;
    }
    ssize_t n;
    do n = positional_ ? ::pread(fd_, buffer, bytes, static_cast<off_t>(pos_)) : ::read(fd_, buffer, bytes);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        setFailure(errno);
        fail();
        return 0;
    }
    if (n == 0) eof_ = true;
    if (pos_ != kUnknownPosition) pos_ += n;
    return static_cast<size_t>(n);
}

size_t File::rawRead(void* buffer, size_t bytes) {
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        // A read of a buffer's size or more with nothing buffered goes to the
        // caller's bytes at once.
        bool direct = !buffered_ || (rpos_ == rlen_ && bytes - done >= kReadBufferSize);
        if (!direct) {
            // Left unset (make_unique would clear the whole buffer), and
            // made only for a file read in small pieces.
            if (!rbuf_) rbuf_.reset(new char[kReadBufferSize]);  // NOLINT(cppcoreguidelines-owning-memory)
            if (rpos_ == rlen_) {
                size_t n = readOnce(rbuf_.get(), kReadBufferSize);
                if (n == 0) break;
                rpos_ = 0;
                rlen_ = n;
            }
            size_t take = rlen_ - rpos_ < bytes - done ? rlen_ - rpos_ : bytes - done;
            std::memcpy(out + done, rbuf_.get() + rpos_, take);
            rpos_ += take;
            done += take;
        } else {
            rpos_ = rlen_ = 0;  // nothing buffered: the position is the descriptor's
            size_t n = readOnce(out + done, bytes - done);
            if (n == 0) break;
            done += n;
        }
    }
    return done;
}

size_t File::readAt(int64_t offset, void* buffer, size_t bytes) {
    if (fd_ < 0 || !readable_ || bytes == 0 || offset < 0) return 0;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        if (seamFails(fault::Call::kRead, logicalName_)) {
            fail();
            break;
        }
        ssize_t n;
        do n = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            setFailure(errno);
            fail();
            break;
        }
        if (n == 0) {
            eof_ = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::read(void* buffer, size_t bytes) {
    if (fd_ < 0 || !readable_ || bytes == 0) return 0;
    if (!text_) return rawRead(buffer, bytes);
    // Text mode: CR LF becomes LF.
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        char c;
        if (pendingCR_) {
            pendingCR_ = false;
            c = '\r';
        } else if (rawRead(&c, 1) != 1) {
            break;
        }
        if (c == '\r') {
            char d;
            if (rawRead(&d, 1) == 1) {
                if (d == '\n') c = '\n';
                else if (d == '\r') pendingCR_ = true;
                else {
                    // Not a line end: give the byte back.
                    if (rbuf_ && rpos_ > 0) --rpos_;
                    else moveTo(-1, SEEK_CUR);
                }
            }
        }
        out[done++] = c;
    }
    return done;
}

size_t File::rawWrite(const void* buffer, size_t bytes) {
    size_t allowed = fault::onWrite(logicalName_, bytes);
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < allowed) {
        ssize_t n;
        do n = ::write(fd_, in + done, allowed - done);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            setFailure(n < 0 ? errno : ENOSPC);
            fail();
            return done;
        }
        done += static_cast<size_t>(n);
        if (pos_ != kUnknownPosition) pos_ += n;
    }
    if (allowed < bytes) {
        setFailure(ENOSPC);
        fail();
    }
    return done;
}

size_t File::write(const void* buffer, size_t bytes) {
    if (fd_ < 0 || !writable_ || bytes == 0) return 0;
    if (isStdout_) std::fflush(stdout);  // keep stdio output in order
    if (rbuf_) dropReadBuffer();
    if (!text_) return rawWrite(buffer, bytes);
    // Text mode: LF becomes CR LF. The result counts the caller's bytes.
    const char* in = static_cast<const char*>(buffer);
    std::string out;
    out.reserve(bytes + bytes / 16);
    for (size_t i = 0; i < bytes; ++i) {
        if (in[i] == '\n') out += '\r';
        out += in[i];
    }
    size_t written = rawWrite(out.data(), out.size());
    if (written == out.size()) return bytes;
    // Count the caller's bytes that made it out whole.
    size_t callerBytes = 0, pos = 0;
    for (size_t i = 0; i < bytes; ++i) {
        pos += in[i] == '\n' ? 2 : 1;
        if (pos > written) break;
        ++callerBytes;
    }
    return callerBytes;
}

size_t File::writePieces(const Piece* pieces, size_t count) {
    if (fd_ < 0 || !writable_ || text_) return 0;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += pieces[i].size;
    if (total == 0) return 0;
    if (isStdout_) std::fflush(stdout);  // keep stdio output in order
    size_t allowed = fault::onWrite(logicalName_, total);
    std::vector<struct iovec> vector;
    vector.reserve(count);
    size_t listed = 0;
    for (size_t i = 0; i < count && listed < allowed; ++i) {
        size_t take = pieces[i].size < allowed - listed ? pieces[i].size : allowed - listed;
        if (take > 0) vector.push_back({const_cast<void*>(pieces[i].data), take});
        listed += take;
    }
    size_t done = 0, first = 0;
    while (done < allowed) {
        int n = static_cast<int>(vector.size() - first < static_cast<size_t>(IOV_MAX) ? vector.size() - first
                                                                                      : static_cast<size_t>(IOV_MAX));
        ssize_t written;
        do written = ::writev(fd_, vector.data() + first, n);
        while (written < 0 && errno == EINTR);
        if (written <= 0) {
            setFailure(written < 0 ? errno : ENOSPC);
            fail();
            return done;
        }
        done += static_cast<size_t>(written);
        if (pos_ != kUnknownPosition) pos_ += written;
        // Past the pieces written whole, into the one written in part.
        for (size_t left = static_cast<size_t>(written); left > 0;) {
            struct iovec& v = vector[first];
            size_t step = left < v.iov_len ? left : v.iov_len;
            v.iov_base = static_cast<char*>(v.iov_base) + step;
            v.iov_len -= step;
            left -= step;
            if (v.iov_len == 0) ++first;
        }
    }
    if (allowed < total) {
        setFailure(ENOSPC);
        fail();
    }
    return done;
}

bool File::seek(long offset, int origin) {
    if (fd_ < 0) return false;
    if (origin == SEEK_CUR) {
        long here = tell();
        if (here < 0) return false;
        offset += here;
        origin = SEEK_SET;
    }
    // A target inside the buffered bytes of a binary read is served from
    // them, without asking the system.
    if (origin == SEEK_SET && buffered_ && !text_ && rlen_ > 0 && !pendingCR_ && pos_ != kUnknownPosition) {
        int64_t start = pos_ - static_cast<int64_t>(rlen_);
        if (offset >= start && offset < pos_) {
            rpos_ = static_cast<size_t>(offset - start);
            eof_ = false;
            return true;
        }
    }
    dropReadBuffer();
    if (!moveTo(offset, origin)) return fail();
    eof_ = false;
    return true;
}

bool File::fail() {
    error_ = true;
    if (!failure_.failed()) failure_ = lastSystemError();
    return false;
}

namespace {
// lseek, the fault seam naming the file name; -1 with the failure set.
off_t seekDescriptor(int fd, off_t offset, int origin, const std::string& name) {
    if (seamFails(fault::Call::kSeek, name)) return -1;
    off_t at = lseek(fd, offset, origin);
    if (at < 0) setFailure(errno);
    return at;
}
}  // namespace

bool File::moveTo(int64_t offset, int origin) {
    if (positional_) {
        // Reads name their offset: only the end must be asked for.
        int64_t from = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? pos_
                                            : seekDescriptor(fd_, 0, SEEK_END, logicalName_);
        if (from < 0) return false;
        if (from + offset < 0) return setFailure(EINVAL);
        pos_ = from + offset;
        return true;
    }
    off_t at = seekDescriptor(fd_, static_cast<off_t>(offset), origin, logicalName_);
    pos_ = at < 0 ? kUnknownPosition : at;
    return at >= 0;
}

long File::tell() {
    if (fd_ < 0) return -1;
    if (pos_ == kUnknownPosition && !moveTo(0, SEEK_CUR)) return fail(), -1;
    return static_cast<long>(pos_) - static_cast<long>(rlen_ - rpos_) - (pendingCR_ ? 1 : 0);
}

bool File::flush() {
    if (fd_ < 0) return false;
    if (!isStdout_) return true;  // writes are never buffered here
    // What stdio holds of standard output goes out with it.
    if (seamFails(fault::Call::kFlush, logicalName_)) return fail();
    if (std::fflush(stdout) != 0) return setFailure(errno), fail();
    return true;
}

bool File::sync() {
    if (fd_ < 0) return setFailure(EBADF);
    if (isStdout_) return true;
    if (seamFails(fault::Call::kSync, logicalName_)) return false;
    return syncDescriptor(fd_) || setFailure(errno);
}

RuntimeError File::tryLock() {
    if (fd_ < 0) return setFailure(EBADF), lastError();
    if (seamFails(fault::Call::kLock, logicalName_)) return lastError();
    int rc;
    do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return kErrNone;
    if (errno == EWOULDBLOCK) return setLastError(kErrLocked, errno), kErrLocked;
    setFailure(errno);
    return lastError();
}

bool File::isAt(const char* path) const {
    struct stat mine, there;
    if (fd_ < 0 || !path || fstat(fd_, &mine) != 0) return false;
    if (lstat(hostPath(path).c_str(), &there) != 0) return false;
    return mine.st_nlink > 0 && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool File::close() {
    if (fd_ < 0) return false;
    if (isStdout_) {
        std::fflush(stdout);
        return true;
    }
    // The descriptor goes whatever the seam says.
    bool failed = writable_ && seamFails(fault::Call::kClose, logicalName_);
    int rc = ::close(fd_);
    if (rc != 0) setFailure(errno);
    fd_ = -1;
    pos_ = kUnknownPosition;
    dropReadBuffer();
    if (failed || rc != 0) fail();
    return !failed && rc == 0;
}

// ---- file-system operations -------------------------------------------------

namespace {
// stat (or, without follow, lstat) of a system path; false with the failure set.
bool examine(const char* path, struct stat& st, bool follow = true) {
    tlsExamineFailed = false;
    if (!path || !*path) return setFailure(ENOENT);
    if (seamFails(fault::Call::kStat, path)) return !(tlsExamineFailed = true);
    std::string host = hostPath(path);
    if ((follow ? stat(host.c_str(), &st) : lstat(host.c_str(), &st)) != 0) {
        // Nothing there, or nothing a link there leads to, is an answer.
        tlsExamineFailed = errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != ENAMETOOLONG;
        return setFailure(errno);
    }
    return true;
}
}  // namespace

bool examineFailed() { return tlsExamineFailed; }

PathAnswer examinePath(const char* path) {
    PathAnswer answer;
    struct stat st;
    if (!examine(path, st)) {
        answer.presence = tlsExamineFailed ? Presence::kUnknown : Presence::kAbsent;
        if (tlsExamineFailed) answer.error = lastSystemError();
        return answer;
    }
    answer.presence = Presence::kPresent;
    answer.directory = S_ISDIR(st.st_mode);
    answer.regular = S_ISREG(st.st_mode);
    if (answer.regular) answer.size = static_cast<int64_t>(st.st_size);
    return answer;
}

bool fileExists(const char* path) {
    struct stat st;
    return examine(path, st);
}

bool isDirectory(const char* path) {
    struct stat st;
    return examine(path, st) && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path) {
    struct stat st;
    return examine(path, st) && S_ISREG(st.st_mode);
}

int64_t fileSize(const char* path) {
    struct stat st;
    if (!examine(path, st)) return -1;
    if (!S_ISREG(st.st_mode)) {
        setFailure(EINVAL);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool removeFile(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    if (seamFails(fault::Call::kUnlink, path)) return false;
    noteNameChange();
    if (unlink(hostPath(path).c_str()) != 0) return setFailure(errno);
    return true;
}

bool copyFile(const char* source, const char* destination) {
    std::unique_ptr<File> in = File::open(source, "rb");
    if (!in) return false;
    std::string temp;
    std::unique_ptr<File> out = File::createBeside(destination, ".kohcopy", &temp);
    if (!out) return false;
    // Faults on writes are named after the destination, not the temporary.
    out->logicalName_ = destination;
    bool ok = copyContents(*in, *out);
    in.reset();
    if (!out->close()) ok = false;  // the failure is set
    out.reset();
    // The file it replaces gives the copy its mode and owner.
    if (ok && isRegularFile(destination)) ok = copyFileAttributes(destination, temp.c_str());
    if (ok) ok = replaceFile(temp.c_str(), destination);
    if (!ok) {
        noteNameChange();
        unlink(hostPath(temp).c_str());  // the failure stays in lastError()
    }
    return ok;
}

std::string copyBeside(const char* path, const char* tag) {
    std::unique_ptr<File> in = File::open(path, "rb");
    if (!in) return std::string();
    std::string copy;
    std::unique_ptr<File> out = File::createBeside(path, tag, &copy);
    bool ok = out && copyContents(*in, *out);
    in.reset();
    if (out && !out->close()) ok = false;
    out.reset();
    if (ok) ok = copyFileAttributes(path, copy.c_str());
    if (ok) return copy;
    if (!copy.empty()) {
        noteNameChange();
        unlink(hostPath(copy).c_str());
    }
    return std::string();
}

bool copyFileAttributes(const char* from, const char* to) {
    struct stat source, target;
    if (!from || !*from || !to || !*to) return setFailure(ENOENT);
    if (!examine(from, source)) return false;
    std::string host = hostPath(to);
    // O_NOFOLLOW: a link at to fails (ELOOP) instead of changing its target.
    int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return setFailure(errno);
    bool ok = fstat(fd, &target) == 0 && S_ISREG(target.st_mode);
    if (!ok) setFailure(EINVAL);
    if (ok && (target.st_uid != source.st_uid || target.st_gid != source.st_gid)) {
        // Only a privileged process gives a file away; the group alone may
        // still be one of the user's.
        if (fchown(fd, source.st_uid, source.st_gid) != 0 && target.st_gid != source.st_gid)
            (void)fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    }
    if (ok && fchmod(fd, source.st_mode & 07777) != 0) ok = setFailure(errno);
    ::close(fd);
    return ok && copyExtendedAttributes(from, to);
}

bool isSymbolicLink(const char* path) {
    struct stat st;
    return examine(path, st, false) && S_ISLNK(st.st_mode);
}

bool removeTree(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    noteNameChange();
    return removeTreeAt(AT_FDCWD, hostPath(path).c_str(), path);
}

bool moveFile(const char* source, const char* destination) {
    if (!source || !*source || !destination || !*destination) return setFailure(ENOENT);
    if (int injected = fault::onRename(destination)) return setInjected(injected);
    std::string to = hostPath(destination);
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return setFailure(EEXIST);
    // link + unlink refuses an existing target without a race.
    std::string from = hostPath(source);
    noteNameChange();
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return setFailure(EEXIST);
    if (rename(from.c_str(), to.c_str()) != 0) return setFailure(errno);
    return true;
}

bool replaceFile(const char* source, const char* destination) {
    if (!source || !*source || !destination || !*destination) return setFailure(ENOENT);
    if (int injected = fault::onRename(destination)) return setInjected(injected);
    noteNameChange();
    if (rename(hostPath(source).c_str(), hostPath(destination).c_str()) != 0) return setFailure(errno);
    return true;
}

bool linkFile(const char* path, const char* newPath) {
    if (!path || !*path || !newPath || !*newPath) return setFailure(ENOENT);
    tlsNameTaken = false;
    if (seamFails(fault::Call::kLink, path)) return false;
    noteNameChange();
    // Without AT_SYMLINK_FOLLOW a link at path is linked itself.
    if (linkat(AT_FDCWD, hostPath(path).c_str(), AT_FDCWD, hostPath(newPath).c_str(), 0) != 0) {
        tlsNameTaken = errno == EEXIST;
        return setFailure(errno);
    }
    return true;
}

bool syncDirectory(const char* path) {
    if (seamFails(fault::Call::kDirectorySync, path && *path ? path : ".")) return false;
    std::string host = hostPath(path && *path ? path : ".");
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return setFailure(errno);
    bool synced = syncDescriptor(fd);
    int e = errno;
    ::close(fd);
    return synced || setFailure(e);
}

std::string uniqueNameBeside(const char* path, const char* tag) {
    return std::string(path ? path : "") + (tag ? tag : "") + randomPart();
}

bool isPlainFile(const char* path) {
    struct stat st;
    return examine(path, st, false) && S_ISREG(st.st_mode);
}

bool sameFile(const char* a, const char* b) {
    struct stat sa, sb;
    return examine(a, sa, false) && examine(b, sb, false) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool makeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    if (seamFails(fault::Call::kMakeDirectory, path)) return false;
    noteNameChange();
    if (mkdir(hostPath(path).c_str(), 0777) != 0) return setFailure(errno);
    return true;
}

bool removeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    if (seamFails(fault::Call::kUnlink, path)) return false;
    noteNameChange();
    if (rmdir(hostPath(path).c_str()) != 0) return setFailure(errno);
    return true;
}

bool changeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    noteNameChange();
    if (chdir(hostPath(path).c_str()) != 0) return setFailure(errno);
    return true;
}

std::string currentDirectory() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) {
        setFailure(errno);
        return std::string();
    }
    return buf;
}

std::string makeTempFile(const char* dir, const char* prefix) {
    std::string d = dir && *dir ? std::string(dir) : std::string(".");
    std::string host = hostPath(d);
    std::string pattern = host + (host.empty() || host.back() == '/' ? "" : "/") + (prefix ? prefix : "") + "XXXXXX";
    std::string buf(pattern);
    noteNameChange();
    int fd = mkostemp(&buf[0], O_CLOEXEC);
    if (fd < 0) {
        setFailure(errno);
        return std::string();
    }
    ::close(fd);
    std::string name = buf.substr(buf.rfind('/') + 1);
    bool backslash = d.find('\\') != std::string::npos;
    char sep = backslash ? '\\' : '/';
    if (d.back() == '\\' || d.back() == '/') return d + name;
    return d + sep + name;
}

std::string tempDirectory() {
    const char* t = std::getenv("TEMP");
    if (!t || !*t) t = std::getenv("TMP");
    if (!t || !*t) t = "/tmp";
    return t;
}

// ---- directory reading -----------------------------------------------------

DirReader::~DirReader() { close(); }

bool DirReader::open(const char* directory) {
    close();
    shown_ = directory && *directory ? directory : ".";
    failed_ = false;
    if (int injected = fault::onOpen(shown_)) return setInjected(injected);
    host_ = hostPath(shown_.c_str());
    DIR* d = opendir(host_.c_str());
    if (!d) return setFailure(errno);
    dir_ = d;
    dotsLeft_ = 2;
    return true;
}

bool DirReader::next(DirItem& item) {
    if (!dir_) return false;
    if (dotsLeft_ > 0) {
        item.name = dotsLeft_ == 2 ? "." : "..";
        item.directory = true;
        item.size = 0;
        --dotsLeft_;
        return true;
    }
    while (true) {
        errno = 0;
        struct dirent* e = readdir(static_cast<DIR*>(dir_));
        if (!e) {
            if (errno != 0) failed_ = !setFailure(errno);
            return false;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (seamFails(fault::Call::kStat, joinName(shown_, separatorOf(shown_), e->d_name))) {
            failed_ = true;
            return false;
        }
        if (stat((host_ + "/" + e->d_name).c_str(), &st) != 0) {
            // A dangling link, or a loop of them, is no item.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;
            failed_ = !setFailure(errno);
            return false;
        }
        item.name = e->d_name;
        item.directory = S_ISDIR(st.st_mode);
        item.size = item.directory ? 0 : static_cast<uint64_t>(st.st_size);
        return true;
    }
}

void DirReader::close() {
    if (dir_) closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    dotsLeft_ = 0;
}

}  // namespace platform
