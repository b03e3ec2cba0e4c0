#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/fault.h"
#include "platform/path.h"

namespace platform {

namespace {

thread_local int tlsError = 0;
thread_local int tlsErrno = 0;

constexpr size_t kReadBufferSize = 64 * 1024;

bool setFailure(int posixErrno) {
    setLastError(runtimeErrorFromErrno(posixErrno), posixErrno);
    return false;
}

}  // namespace

int runtimeErrorFromErrno(int e) {
    switch (e) {
    case 0: return kErrNone;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return kErrNoFile;
    case EMFILE:
    case ENFILE:
        return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return kErrLocked;
    default:
        return kErrSystem;
    }
}

int lastError() { return tlsError; }

std::string lastErrorText() {
    if (tlsErrno != 0) return std::strerror(tlsErrno);
    switch (tlsError) {
    case kErrNone: return "No error";
    case kErrNoFile: return std::strerror(ENOENT);
    case kErrLocked: return "The file is in use by another process";
    case kErrTooManyFiles: return std::strerror(EMFILE);
    default: return "System error";
    }
}

void setLastError(int runtimeError, int posixErrno) {
    tlsError = runtimeError;
    tlsErrno = posixErrno;
}

// ---- File -----------------------------------------------------------------

File* File::open(const char* path, const char* mode) {
    File* f = new File;
    if (!f->openMode(path, mode)) {
        delete f;
        return nullptr;
    }
    return f;
}

File* File::standardOutput() {
    static File* out = [] {
        File* f = new File;
        f->fd_ = STDOUT_FILENO;
        f->writable_ = true;
        f->isStdout_ = true;
        f->hostName_ = "/dev/stdout";
        f->logicalName_ = "stdout";
        return f;
    }();
    return out;
}

File::~File() {
    close();
    delete[] rbuf_;
}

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
    logicalName_ = path;
    hostName_ = hostPath(path);
    if (int injected = fault::onOpen(logicalName_)) {
        setLastError(injected, 0);
        return false;
    }
    int fd = ::open(hostName_.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return setFailure(errno);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return setFailure(EISDIR);
    }
    fd_ = fd;
    text_ = std::strchr(mode, 'b') == nullptr;
    readable_ = (flags & O_ACCMODE) != O_WRONLY;
    writable_ = (flags & O_ACCMODE) != O_RDONLY;
    eof_ = error_ = pendingCR_ = false;
    rpos_ = rlen_ = 0;
    if (readable_ && !writable_ && !rbuf_) rbuf_ = new char[kReadBufferSize];
    setLastError(kErrNone, 0);
    return true;
}

bool File::reopen(const char* path, const char* mode) {
    close();
    return openMode(path, mode);
}

void File::dropReadBuffer() {
    rpos_ = rlen_ = 0;
    pendingCR_ = false;
}

size_t File::rawRead(void* buffer, size_t bytes) {
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        // A read of a buffer's size or more with nothing buffered goes to the
        // caller's bytes at once.
        bool direct = !rbuf_ || (rpos_ == rlen_ && bytes - done >= kReadBufferSize);
        if (!direct) {
            if (rpos_ == rlen_) {
                ssize_t n;
                do n = ::read(fd_, rbuf_, kReadBufferSize); while (n < 0 && errno == EINTR);
                if (n < 0) { error_ = true; setFailure(errno); break; }
                if (n == 0) { eof_ = true; break; }
                rpos_ = 0;
                rlen_ = static_cast<size_t>(n);
            }
            size_t take = rlen_ - rpos_ < bytes - done ? rlen_ - rpos_ : bytes - done;
            std::memcpy(out + done, rbuf_ + rpos_, take);
            rpos_ += take;
            done += take;
        } else {
            rpos_ = rlen_ = 0;  // nothing buffered: the position is the descriptor's
            ssize_t n;
            do n = ::read(fd_, out + done, bytes - done); while (n < 0 && errno == EINTR);
            if (n < 0) { error_ = true; setFailure(errno); break; }
            if (n == 0) { eof_ = true; break; }
            done += static_cast<size_t>(n);
        }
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
                    else lseek(fd_, -1, SEEK_CUR);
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
        do n = ::write(fd_, in + done, allowed - done); while (n < 0 && errno == EINTR);
        if (n <= 0) {
            error_ = true;
            setFailure(n < 0 ? errno : ENOSPC);
            return done;
        }
        done += static_cast<size_t>(n);
    }
    if (allowed < bytes) {
        error_ = true;
        setFailure(ENOSPC);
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

int File::seek(long offset, int origin) {
    if (fd_ < 0) return -1;
    if (origin == SEEK_CUR) {
        long here = tell();
        if (here < 0) return -1;
        offset += here;
        origin = SEEK_SET;
    }
    // A target inside the buffered bytes of a binary read is served from them.
    if (origin == SEEK_SET && rbuf_ && !text_ && rlen_ > 0 && !pendingCR_) {
        off_t end = lseek(fd_, 0, SEEK_CUR);
        off_t start = end - static_cast<off_t>(rlen_);
        if (end >= 0 && offset >= start && offset < end) {
            rpos_ = static_cast<size_t>(offset - start);
            eof_ = false;
            return 0;
        }
    }
    dropReadBuffer();
    if (lseek(fd_, offset, origin) < 0) {
        setFailure(errno);
        return -1;
    }
    eof_ = false;
    return 0;
}

long File::tell() {
    if (fd_ < 0) return -1;
    off_t here = lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return -1;
    return static_cast<long>(here) - static_cast<long>(rlen_ - rpos_) - (pendingCR_ ? 1 : 0);
}

int File::flush() {
    if (fd_ < 0) return -1;
    return 0;  // writes are never buffered here
}

int File::close() {
    if (fd_ < 0) return -1;
    if (isStdout_) {
        std::fflush(stdout);
        return 0;
    }
    int rc = ::close(fd_);
    fd_ = -1;
    dropReadBuffer();
    return rc == 0 ? 0 : -1;
}

// ---- file-system operations -------------------------------------------------

bool fileExists(const char* path) {
    struct stat st;
    if (!path || !*path) return setFailure(ENOENT);
    if (stat(hostPath(path).c_str(), &st) != 0) return setFailure(errno);
    return true;
}

bool isDirectory(const char* path) {
    struct stat st;
    if (!path || !*path) return setFailure(ENOENT);
    if (stat(hostPath(path).c_str(), &st) != 0) return setFailure(errno);
    return S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path) {
    struct stat st;
    if (!path || !*path) return setFailure(ENOENT);
    if (stat(hostPath(path).c_str(), &st) != 0) return setFailure(errno);
    return S_ISREG(st.st_mode);
}

int64_t fileSize(const char* path) {
    struct stat st;
    if (!path || !*path || stat(hostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        setFailure(path && *path ? errno : ENOENT);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool removeFile(const char* path) {
    if (!path || !*path) return setFailure(ENOENT);
    if (unlink(hostPath(path).c_str()) != 0) return setFailure(errno);
    return true;
}

bool copyFile(const char* source, const char* destination) {
    File* in = File::open(source, "rb");
    if (!in) return false;
    std::string dest = separatorsToHost(destination);
    size_t slash = dest.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dest.substr(0, slash));
    std::string temp = makeTempFile(dir.c_str(), ".kohcopy");
    if (temp.empty()) {
        delete in;
        return false;
    }
    File* out = File::open(temp.c_str(), "wb");
    bool ok = out != nullptr;
    // Faults on writes are named after the destination, not the temporary.
    if (ok) out->logicalName_ = destination;
    char buf[64 * 1024];
    while (ok) {
        size_t n = in->read(buf, sizeof buf);
        if (n == 0) {
            ok = !in->failed();
            break;
        }
        if (out->write(buf, n) != n) ok = false;
    }
    int saved = lastError();
    delete in;
    if (out && out->close() != 0) ok = false;
    delete out;
    if (ok) ok = replaceFile(temp.c_str(), destination);
    else setLastError(saved, 0);
    if (!ok) {
        int e = lastError();
        unlink(hostPath(temp).c_str());
        setLastError(e, 0);
    }
    return ok;
}

bool moveFile(const char* source, const char* destination) {
    std::string to = hostPath(destination);
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return setFailure(EEXIST);
    // link + unlink refuses an existing target without a race.
    std::string from = hostPath(source);
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return setFailure(EEXIST);
    if (rename(from.c_str(), to.c_str()) != 0) return setFailure(errno);
    return true;
}

bool replaceFile(const char* source, const char* destination) {
    if (rename(hostPath(source).c_str(), hostPath(destination).c_str()) != 0) return setFailure(errno);
    return true;
}

int makeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT), -1;
    if (mkdir(hostPath(path).c_str(), 0777) != 0) return setFailure(errno), -1;
    return 0;
}

int removeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT), -1;
    if (rmdir(hostPath(path).c_str()) != 0) return setFailure(errno), -1;
    return 0;
}

int changeDirectory(const char* path) {
    if (!path || !*path) return setFailure(ENOENT), -1;
    if (chdir(hostPath(path).c_str()) != 0) return setFailure(errno), -1;
    return 0;
}

std::string currentDirectory() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

std::string makeTempFile(const char* dir, const char* prefix) {
    std::string d = dir && *dir ? std::string(dir) : std::string(".");
    std::string host = hostPath(d);
    std::string pattern = host + (host.empty() || host.back() == '/' ? "" : "/") + (prefix ? prefix : "") + "XXXXXX";
    std::string buf(pattern);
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
    host_ = hostPath(directory && *directory ? directory : ".");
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
    while (struct dirent* e = readdir(static_cast<DIR*>(dir_))) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string full = host_ + "/" + e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;  // a dangling link is no item
        item.name = e->d_name;
        item.directory = S_ISDIR(st.st_mode);
        item.size = item.directory ? 0 : static_cast<uint64_t>(st.st_size);
        return true;
    }
    return false;
}

void DirReader::close() {
    if (dir_) closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    dotsLeft_ = 0;
}

}  // namespace platform
