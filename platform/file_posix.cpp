/*
 * Opens, reads, writes and manages files and directories over POSIX descriptors, reporting
 * failures as SystemError, Outcome or Opened. An open File pairs its descriptor with pos_, the
 * position after the last transfer; a file opened just for reading also has a buffer whose unread
 * bytes lie between rpos_ and rlen_, so the position a caller sees is pos_ less those bytes. Text
 * mode sits on top: read turns CR LF into LF over rawRead, and write does the reverse over
 * rawWrite. Many operations ask the fault seam first, under the caller's spelling of the name, and
 * fail without the system call if it says so. Copies are written to a new file beside their target
 * and closed, so that late write errors are seen before the copy is put to use.
 */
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

// With 36 characters to choose from, six places give 36^6, about 2.2 billion, names.
constexpr size_t kRandomPartLength = 6;  // of a unique name
// Bounds the loop in createIn, which reports EEXIST once this many names in turn were taken.
constexpr int kUniqueNameAttempts = 100;

// Serves twice in rawRead: as the size of the buffer, and as the request size from which the
// buffer is bypassed.
constexpr size_t kReadBufferSize = 64 * 1024;

Outcome failedWith(int posixErrno) { return Outcome(SystemError::fromErrno(posixErrno)); }

// A failure the fault seam makes, by its runtime number.
SystemError injectedFailure(int runtimeError) { return SystemError::fromErrno(fault::errnoOf(runtimeError)); }

// The failure the fault seam makes of this call on name; none (not
// failed()) when it lets the call go.
SystemError seamFailure(fault::Call call, const std::string& name) {
    // Zero lets the call go ahead; anything else is a runtime error number, turned into an errno
    // so that it looks like a failure of the system.
    int injected = fault::onCall(call, name);
    return injected != 0 ? injectedFailure(injected) : SystemError();
}

// dir joined with name by the separator sep; name alone for an empty dir.
std::string joinName(const std::string& dir, char sep, const std::string& name) {
    // A separator put before the name would turn "a" into "/a", a file in the root instead of the
    // current directory.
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
    // One generator per thread needs no lock. The random word fills the upper 32 bits of the seed
    // and the process id goes into the lower ones. Names drawn here are likely, not certain, to be
    // unused, which is why createIn still opens with O_EXCL.
    thread_local std::mt19937_64 generator{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                           static_cast<uint64_t>(getpid())};
    std::string part(kRandomPartLength, '0');
    // sizeof counts the terminating NUL, so less one it is 36 and the index runs from 0 to 35.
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
// seam names it shown. The first failure met.
Outcome removeTreeAt(int dirFd, const char* name, const std::string& shown) {
    struct stat st;
    // Something already gone counts as removed. The entry itself is examined, so a symbolic link
    // goes to the unlink below and what it points to is left alone.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Outcome() : failedWith(errno);
    if (!S_ISDIR(st.st_mode)) {
        SystemError injected = seamFailure(fault::Call::kUnlink, shown);
        if (injected.failed()) return Outcome(injected);
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT ? Outcome() : failedWith(errno);
    }
    // O_NOFOLLOW covers the time since fstatat: if a link has taken the directory's place, the
    // open fails instead of emptying the link's target.
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failedWith(errno);
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* d = fdopendir(fd);
    if (!d) {
        // Kept first, because close may change errno.
        int e = errno;
        ::close(fd);
        return failedWith(e);
    }
    // The names are gathered before anything is removed, since removing entries while readdir
    // walks the directory could make it miss some.
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; errno tells them apart only if it was
    // cleared before.
    errno = 0;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    Outcome first = errno == 0 ? Outcome() : failedWith(errno);
    for (const std::string& child : names) {
        // Children are named relative to the open directory, so renaming a parent meanwhile does
        // not lead the removal elsewhere. One descriptor stays open for each level of nesting
        // until that level is done.
        Outcome removed = removeTreeAt(::dirfd(d), child.c_str(), joinName(shown, separatorOf(shown), child));
        // A failure does not stop the loop: the siblings are still removed, and the first failure
        // is the one reported.
        if (!removed && !first.failed()) first = removed;
    }
    closedir(d);
    // With a child left, removing the directory would fail as not empty and hide the real cause.
    if (first.failed()) return first;
    SystemError injected = seamFailure(fault::Call::kUnlink, shown);
    if (injected.failed()) return Outcome(injected);
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? Outcome() : failedWith(errno);
}

}  // namespace

// Copies from the current position of in to its end. Neither file is closed here, so an error that
// shows up at closing is for the caller to collect, as copyFile and copyBeside do. The buffer is
// as large as kReadBufferSize, so a binary read starts straight into it without passing through
// the File's own buffer.
Outcome copyContents(File& in, File& out) {
    char buf[64 * 1024];
    while (true) {
        size_t n = in.read(buf, sizeof buf);
        // A count of 0 means either the end or a failure, and failed() decides which.
        if (n == 0) return in.failed() ? Outcome(in.failure()) : Outcome();
        if (out.write(buf, n) != n) return Outcome(out.failure());
    }
}

// Sorts errno values into the few classes the runtime knows; any value not listed becomes
// kErrSystem. The exact errno is not lost, since fromErrno keeps it in code.
RuntimeError runtimeErrorFromErrno(int e) {
    switch (e) {
    case 0: return kErrNone;
    // No file can be reached by a name that runs through a non-directory or is too long, so these
    // count as not found.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return kErrNoFile;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    // Refused permission falls in the same class as a busy file.
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return kErrLocked;
    default: return kErrSystem;
    }
}

// Sets both views of a failure: runtime for callers that work with error classes, and code for
// text(), nameTaken() and refusal(), which need the precise reason.
SystemError SystemError::fromErrno(int posixErrno) {
    SystemError e;
    e.runtime = runtimeErrorFromErrno(posixErrno);
    e.code = posixErrno;
    return e;
}

SystemError SystemError::notARegularFile() {
    SystemError e;
    e.runtime = kErrSystem;
    e.notRegularFile = true;
    return e;
}

bool SystemError::nameTaken() const { return code == EEXIST; }

// Goes from the most to the least precise source: the special flag, then the errno, then the
// runtime class. The last is reached just when no errno was recorded.
std::string SystemError::text() const {
    if (notRegularFile) return "not a regular file";
    if (code != 0) return std::strerror(code);
    switch (runtime) {
    case kErrNone: return "No error";
    case kErrNoFile: return std::strerror(ENOENT);
    case kErrLocked: return "The file is in use by another process";
    case kErrTooManyFiles: return std::strerror(EMFILE);
    default: return "System error";
    }
}

// Picks out the failures that mean the volume takes no more data, either full (or over quota) or
// mounted read-only. Everything else, including a failure without an errno, is kNone.
WriteRefusal SystemError::refusal() const {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return WriteRefusal::kDiskFull;
    case EROFS: return WriteRefusal::kReadOnly;
    default: return WriteRefusal::kNone;
    }
}

// ---- File -----------------------------------------------------------------

Opened::Opened(std::unique_ptr<File> file) : file_(std::move(file)) {}
Opened::Opened(Opened&&) noexcept = default;
Opened& Opened::operator=(Opened&&) noexcept = default;
Opened::~Opened() = default;
// Works on an expiring Opened only, so returning or passing on a temporary converts by itself
// while a named one has to say take().
Opened::operator std::unique_ptr<File>() && { return std::move(file_); }
// Leaves the Opened without its file. copyFile and copyBeside use take().reset() to destroy a
// File, and so close it, at a chosen point.
std::unique_ptr<File> Opened::take() { return std::move(file_); }

Opened File::open(const char* path, const char* mode) { return open(path, mode, nullptr); }

// The seam name is stored before openMode runs, because openMode asks the fault seam by
// logicalName_ and falls back to path just when that is empty.
Opened File::open(const char* path, const char* mode, const char* seamName) {
    std::unique_ptr<File> f(new File);
    if (seamName) f->logicalName_ = seamName;
    if (!f->openMode(path, mode)) return Opened(f->failure());
    return Opened(std::move(f));
}

// Returns one shared File over the process's standard output, made on the first call. The
// isStdout_ mark changes how it behaves elsewhere: writes first flush stdio so that both kinds of
// output stay in order, sync does nothing, and close flushes but leaves the descriptor open.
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

// A failure to close has nobody to go to here. A writer that must know whether its data arrived
// calls close() itself before the File is destroyed.
File::~File() { close(); }

// Turns a stdio-style mode into open flags, resolves the name, opens it and then sets up the
// reading and writing state. The File must be closed beforehand, as fd_ is simply overwritten;
// reopen sees to that. The fields after fd_ describe a successful open and are not set when an
// earlier step fails.
bool File::openMode(const char* path, const char* mode) {
    // fail() keeps the first failure it is given, so one left from an earlier use would hide the
    // reason of this open.
    error_ = false;
    failure_ = SystemError();
    if (!path || !*path || !mode) return failErrno(ENOENT);
    int flags = 0;
    // The plus may stand anywhere: "r+b" and "rb+" mean the same.
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return failErrno(EINVAL);
    }
    // Empty means that the caller gave no seam name.
    if (logicalName_.empty()) logicalName_ = path;
    if (int injected = fault::onOpen(logicalName_)) return fail(injectedFailure(injected));
    // A file opened for reading is tried as spelled first; only a name that
    // is not there is looked up without case. (One made or written reuses a
    // name that differs only in case: it is looked up before.)
    bool creates = (flags & O_CREAT) != 0;
    // A read-only open never waits: a FIFO without a writer opens at once
    // (its reads then block again, as they always did).
    int waitless = (flags & O_ACCMODE) == O_RDONLY ? O_NONBLOCK : 0;
    if (creates) noteNameChange();
    hostName_ = creates ? hostPath(path) : separatorsToHost(path);
    // O_CLOEXEC keeps the descriptor out of programs the process starts. The umask takes its bits
    // away from 0666, so with a umask of 022 a new file gets 0644.
    int fd = ::open(hostName_.c_str(), flags | waitless | O_CLOEXEC, 0666);
    // Just these two errors say that the spelled name leads nowhere; with another, such as EACCES,
    // a second lookup would not help.
    if (fd < 0 && !creates && (errno == ENOENT || errno == ENOTDIR)) {
        std::string found = hostPath(path);
        // The same name again would fail in the same way.
        if (found != hostName_) {
            hostName_ = found;
            fd = ::open(hostName_.c_str(), flags | waitless | O_CLOEXEC, 0666);
        }
    }
    if (fd < 0) return failErrno(errno);
    struct stat st;
    bool examined = fstat(fd, &st) == 0;
    // The system lets a directory be opened for reading, and only the reads would fail later, so
    // it is refused here with a clear reason.
    if (examined && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failErrno(EISDIR);
    }
    regular_ = examined && S_ISREG(st.st_mode);
    // O_NONBLOCK was wanted for the open alone. Left on a pipe or a device it would make reads
    // fail with EAGAIN instead of waiting, so a file where it cannot be cleared is not handed out.
    // On a regular file it makes no difference and stays.
    if (waitless && !regular_ && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int e = errno;
        ::close(fd);
        return failErrno(e);
    }
    fd_ = fd;
    // Appends go to the end, wherever that is: the position is asked for.
    pos_ = (flags & O_APPEND) != 0 ? kUnknownPosition : 0;
    text_ = std::strchr(mode, 'b') == nullptr;
    readable_ = (flags & O_ACCMODE) != O_WRONLY;
    writable_ = (flags & O_ACCMODE) != O_RDONLY;
    // A file open both ways has no read buffer, so its reads and writes share the descriptor's
    // position and no bytes read ahead can go stale under a write.
    buffered_ = readable_ && !writable_;
    // Regular files opened for reading use pread at pos_, which makes most seeks plain arithmetic.
    // Pipes and devices need the descriptor's own position.
    positional_ = buffered_ && examined && S_ISREG(st.st_mode);
    // The same object may have served another file through reopen, so everything left from reading
    // that one is cleared.
    eof_ = error_ = pendingCR_ = false;
    failure_ = SystemError();
    rpos_ = rlen_ = 0;
    return true;
}

Opened File::createUnique(const char* dir, const char* prefix, std::string* created) {
    std::string d = dir ? dir : "";
    return createIn(d, separatorOf(d), prefix ? prefix : "", created);
}

// Splits path at its last separator of either kind and creates a file in the same directory. For
// "out\\a.txt" with the tag ".tmp", dir is "out", the separator is the backslash and the prefix is
// "a.txt.tmp", so created may receive "out\\a.txt.tmpk3x9qz". Staying in one directory lets the
// new file later be renamed over path, which does not work across file systems.
Opened File::createBeside(const char* path, const char* tag, std::string* created) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("/\\");
    // For "/a" the slash itself must be kept: an empty dir would mean the current directory
    // instead of the root.
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // A path that is null, empty or ends in a separator names no file to be beside.
    if (base.empty()) return Opened(SystemError::fromErrno(ENOENT));
    return createIn(dir, slash == std::string::npos ? '/' : p[slash], base + (tag ? tag : ""), created);
}

// Draws random names until one can be created. Two spellings are kept side by side: the host name
// for the system, and dir with the caller's separator for what is handed back in created.
Opened File::createIn(const std::string& dir, char sep, const std::string& prefix, std::string* created) {
    // The seam sees the name without its random part, so that a fault can be set on a name known
    // in advance. It also becomes the new File's logical name.
    std::string faultName = joinName(dir, sep, prefix);
    if (int injected = fault::onCreate(faultName)) return Opened(injectedFailure(injected));
    std::string host = dir.empty() ? std::string() : hostPath(dir);
    noteNameChange();
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        std::string name = prefix + randomPart();
        std::string hostName = joinName(host, '/', name);
        // O_EXCL: neither an existing file nor a link planted at the name.
        int fd = ::open(hostName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name is worth another draw; an error such as a missing directory would
            // come back on each attempt.
            if (errno == EEXIST) continue;
            return Opened(SystemError::fromErrno(errno));
        }
        // Written on success alone; after a failure the caller's string is as it was.
        if (created) *created = joinName(dir, sep, name);
        return newlyMade(fd, false, hostName, faultName);
    }
    return Opened(SystemError::fromErrno(EEXIST));
}

// Wraps a descriptor that was just created with O_EXCL and takes ownership of it. Such a file is
// known to be regular, empty and at position 0, so nothing is asked of the system. Fields not set
// here keep the defaults of a new File.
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
    return f;
}

bool File::reopen(const char* path, const char* mode, const char* seamName) {
    close();
    // Must be reset even without a seam name: openMode fills in just an empty one, and faults
    // would otherwise go on being matched against the previous file.
    logicalName_ = seamName ? seamName : "";
    return openMode(path, mode);
}

// Creates exactly this name, open for reading and writing, and tries once. If something is already
// there the error is EEXIST, which nameTaken() recognizes.
Opened File::createNew(const char* path, const char* seamName) {
    if (!path || !*path) return Opened(SystemError::fromErrno(ENOENT));
    std::string logical = seamName ? seamName : path;
    if (int injected = fault::onCreate(logical)) return Opened(injectedFailure(injected));
    std::string host = hostPath(path);
    noteNameChange();
    // O_EXCL: neither an existing file nor a link planted at the name.
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Opened(SystemError::fromErrno(errno));
    return newlyMade(fd, true, host, logical);
}

// Forgets the bytes read ahead but keeps the memory for the next fill. pos_ is not moved back over
// them, so a caller that wants to go on from the visible position must take it from tell() first,
// as seek does for SEEK_CUR.
void File::dropReadBuffer() {
    rpos_ = rlen_ = 0;
    pendingCR_ = false;
}

// Makes one successful system read, repeating it only when interrupted, and advances pos_ by what
// came. The count may be short. 0 stands for the end, with eof_ set, as well as for a failure,
// with the error recorded.
size_t File::readOnce(char* buffer, size_t bytes) {
    SystemError injected = seamFailure(fault::Call::kRead, logicalName_);
    if (injected.failed()) {
        fail(injected);
        return 0;
    }
    ssize_t n;
    // pread does not move the descriptor's offset, so for these files pos_ is the sole record of
    // where reading stands.
    do n = positional_ ? ::pread(fd_, buffer, bytes, static_cast<off_t>(pos_)) : ::read(fd_, buffer, bytes);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        failErrno(errno);
        return 0;
    }
    if (n == 0) eof_ = true;
    if (pos_ != kUnknownPosition) pos_ += n;
    return static_cast<size_t>(n);
}

// Repeats until all the bytes asked for are there, or the end or a failure stops it. With 10 bytes
// buffered and 70000 asked for, the first pass copies the 10 and the next reads straight into the
// caller's memory, because the remaining 69990 exceed the buffer's 65536.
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
            // Takes the smaller of what is buffered and what is still wanted. With 10 bytes left
            // and 25 wanted, 10 are copied now and 15 after a refill.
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

// Reads at a given offset without moving the sequential position or touching the buffer, so it can
// be mixed with read(). No line ends are translated. The file must allow pread, which pipes do
// not. The end and error marks are shared with sequential reading.
size_t File::readAt(int64_t offset, void* buffer, size_t bytes) {
    if (fd_ < 0 || !readable_ || bytes == 0 || offset < 0) return 0;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        SystemError injected = seamFailure(fault::Call::kRead, logicalName_);
        if (injected.failed()) {
            fail(injected);
            break;
        }
        ssize_t n;
        do n = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            failErrno(errno);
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

// Yields a default Mapping, with no error recorded, where mapping does not apply: pipes and
// devices, an empty range, and text files, whose bytes in memory would still show CR LF.
Mapping File::map(int64_t offset, size_t bytes) {
    Mapping mapping;
    if (fd_ < 0 || !readable_ || text_ || !regular_ || bytes == 0 || offset < 0) return mapping;
    SystemError injected = seamFailure(fault::Call::kRead, logicalName_);
    if (injected.failed()) {
        fail(injected);
        return mapping;
    }
    return Mapping::ofDescriptor(fd_, offset, bytes);
}

size_t File::read(void* buffer, size_t bytes) {
    if (fd_ < 0 || !readable_ || bytes == 0) return 0;
    if (!text_) return rawRead(buffer, bytes);
    // Text mode: CR LF becomes LF.
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        char c;
        // This CR was already taken from the file while looking past the one before it. For
        // "\\r\\r\\n" the first CR is delivered, the second waits here and then joins the LF, so
        // the caller gets CR and LF.
        if (pendingCR_) {
            pendingCR_ = false;
            c = '\r';
        } else if (rawRead(&c, 1) != 1) {
            break;
        }
        if (c == '\r') {
            char d;
            // Looks one byte ahead. At the end of the file there is none, and the CR is delivered
            // as it is. A byte that is neither LF nor CR is given back by stepping back in the
            // buffer, or without one by moving the file position.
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

// Writes until done or failed and returns the bytes that went out. The seam may allow fewer than
// asked: those are really written, and then the call fails as if the disk had filled up at that
// point.
size_t File::rawWrite(const void* buffer, size_t bytes) {
    size_t allowed = fault::onWrite(logicalName_, bytes);
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < allowed) {
        ssize_t n;
        do n = ::write(fd_, in + done, allowed - done);
        while (n < 0 && errno == EINTR);
        // A write of 0 bytes brings no progress and would repeat forever, so it is taken as a full
        // disk.
        if (n <= 0) {
            failErrno(n < 0 ? errno : ENOSPC);
            return done;
        }
        done += static_cast<size_t>(n);
        if (pos_ != kUnknownPosition) pos_ += n;
    }
    if (allowed < bytes) failErrno(ENOSPC);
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
    // Makes room for one line end in 16 bytes; with more of them the string just grows.
    out.reserve(bytes + bytes / 16);
    for (size_t i = 0; i < bytes; ++i) {
        if (in[i] == '\n') out += '\r';
        out += in[i];
    }
    size_t written = rawWrite(out.data(), out.size());
    if (written == out.size()) return bytes;
    // Count the caller's bytes that made it out whole.
    size_t callerBytes = 0, pos = 0;
    // An LF counts only when both of its bytes went out. For "a\\nb", sent as 4 bytes, a stop
    // after 2 gives 1: "a" ends at 1, but the line end would reach 3. The lone CR is in the file
    // all the same.
    for (size_t i = 0; i < bytes; ++i) {
        pos += in[i] == '\n' ? 2 : 1;
        if (pos > written) break;
        ++callerBytes;
    }
    return callerBytes;
}

// Writes several separate pieces in order with writev, so they need not be joined in memory first.
// It is for binary files; a text file gets 0, as no line ends are translated here.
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
        // Cuts the list at what the seam allows: of pieces of 10 and 20 bytes with 15 allowed, 10
        // and 5 are listed.
        size_t take = pieces[i].size < allowed - listed ? pieces[i].size : allowed - listed;
        // Empty pieces are left out because a writev made up of them alone would return 0, which
        // is taken below for a full disk.
        if (take > 0) vector.push_back({const_cast<void*>(pieces[i].data), take});
        listed += take;
    }
    size_t done = 0, first = 0;
    while (done < allowed) {
        // writev refuses more than IOV_MAX pieces in one call, so longer lists go out in several
        // rounds.
        int n = static_cast<int>(vector.size() - first < static_cast<size_t>(IOV_MAX) ? vector.size() - first
                                                                                      : static_cast<size_t>(IOV_MAX));
        ssize_t written;
        do written = ::writev(fd_, vector.data() + first, n);
        while (written < 0 && errno == EINTR);
        if (written <= 0) {
            failErrno(written < 0 ? errno : ENOSPC);
            return done;
        }
        done += static_cast<size_t>(written);
        if (pos_ != kUnknownPosition) pos_ += written;
        // Past the pieces written whole, into the one written in part.
        for (size_t left = static_cast<size_t>(written); left > 0;) {
            struct iovec& v = vector[first];
            // After 14 bytes of pieces of 10 and 20, the first is used up and the second goes on
            // from its fifth byte with 16 left.
            size_t step = left < v.iov_len ? left : v.iov_len;
            v.iov_base = static_cast<char*>(v.iov_base) + step;
            v.iov_len -= step;
            left -= step;
            if (v.iov_len == 0) ++first;
        }
    }
    if (allowed < total) failErrno(ENOSPC);
    return done;
}

bool File::seek(long offset, int origin) {
    if (fd_ < 0) return false;
    // Turned into an absolute target, because the descriptor is already past the bytes read ahead
    // and the caller counts from the position it sees.
    if (origin == SEEK_CUR) {
        long here = tell();
        if (here < 0) return false;
        offset += here;
        origin = SEEK_SET;
    }
    // A target inside the buffered bytes of a binary read is served from
    // them, without asking the system.
    if (origin == SEEK_SET && buffered_ && !text_ && rlen_ > 0 && !pendingCR_ && pos_ != kUnknownPosition) {
        // pos_ is where the buffered bytes end, so they begin rlen_ before it. With pos_ and rlen_
        // both 100 and rpos_ 30, a seek 5 ahead becomes a target of 35 and just sets rpos_ to 35.
        int64_t start = pos_ - static_cast<int64_t>(rlen_);
        if (offset >= start && offset < pos_) {
            rpos_ = static_cast<size_t>(offset - start);
            eof_ = false;
            return true;
        }
    }
    // Bytes read ahead at the old position would otherwise be delivered as those of the new one.
    dropReadBuffer();
    if (!moveTo(offset, origin)) return false;
    eof_ = false;
    return true;
}

// Keeps the first failure, as later ones are often only its consequences. The result is false so
// that a caller can fail and return in one statement. Only openMode clears the mark.
bool File::fail(const SystemError& why) {
    error_ = true;
    if (!failure_.failed()) failure_ = why;
    return false;
}

namespace {
// lseek, the fault seam naming the file name; -1 with *why set on failure.
off_t seekDescriptor(int fd, off_t offset, int origin, const std::string& name, SystemError* why) {
    *why = seamFailure(fault::Call::kSeek, name);
    if (why->failed()) return -1;
    off_t at = lseek(fd, offset, origin);
    if (at < 0) *why = SystemError::fromErrno(errno);
    return at;
}
}  // namespace

// Sets the position of the file itself and leaves the read buffer alone, so callers must already
// have dropped or accounted for it.
bool File::moveTo(int64_t offset, int origin) {
    SystemError why;
    if (positional_) {
        // Reads name their offset: only the end must be asked for.
        int64_t from = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? pos_
                                            : seekDescriptor(fd_, 0, SEEK_END, logicalName_, &why);
        // Negative only when asking for the end failed, and then why holds the reason.
        if (from < 0) return fail(why);
        // Refused as lseek would refuse it. A target past the end is allowed, and the next read
        // there finds the end.
        if (from + offset < 0) return failErrno(EINVAL);
        pos_ = from + offset;
        return true;
    }
    off_t at = seekDescriptor(fd_, static_cast<off_t>(offset), origin, logicalName_, &why);
    // After a failed seek the position is marked unknown, so the next tell() asks the system
    // instead of trusting an old number.
    pos_ = at < 0 ? kUnknownPosition : at;
    return at >= 0 || fail(why);
}

long File::tell() {
    if (fd_ < 0) return -1;
    if (pos_ == kUnknownPosition && !moveTo(0, SEEK_CUR)) return -1;
    // With pos_ and rlen_ at 65536 and rpos_ at 100, 65436 bytes are unread and the answer is 100.
    // A waiting CR was read but not yet delivered, which makes it 99.
    return static_cast<long>(pos_) - static_cast<long>(rlen_ - rpos_) - (pendingCR_ ? 1 : 0);
}

bool File::flush() {
    if (fd_ < 0) return false;
    if (!isStdout_) return true;  // writes are never buffered here
    // What stdio holds of standard output goes out with it.
    SystemError injected = seamFailure(fault::Call::kFlush, logicalName_);
    if (injected.failed()) return fail(injected);
    if (std::fflush(stdout) != 0) return failErrno(errno);
    return true;
}

// Pushes the file's data to the device. A failure comes back just in the Outcome and is not
// recorded in the File, unlike one of flush(). Standard output is left out, as it may be a
// terminal or a pipe.
Outcome File::sync() {
    if (fd_ < 0) return failedWith(EBADF);
    if (isStdout_) return Outcome();
    SystemError injected = seamFailure(fault::Call::kSync, logicalName_);
    if (injected.failed()) return Outcome(injected);
    return syncDescriptor(fd_) ? Outcome() : failedWith(errno);
}

// Tries for an exclusive lock without waiting. The lock is advisory, so it holds off only those
// who also call flock, and it goes when the open file is closed.
Outcome File::tryLock() {
    if (fd_ < 0) return failedWith(EBADF);
    SystemError injected = seamFailure(fault::Call::kLock, logicalName_);
    if (injected.failed()) return Outcome(injected);
    int rc;
    do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return Outcome();
    SystemError why = SystemError::fromErrno(errno);
    // Set by hand because POSIX lets EWOULDBLOCK differ from EAGAIN, and the errno table lists
    // only the latter.
    if (errno == EWOULDBLOCK) why.runtime = kErrLocked;
    return Outcome(why);
}

// Tells whether path still names the very file that is open, by device and inode, for instance
// after another process may have renamed or replaced it. A symbolic link at path does not count,
// even if it leads to this file.
bool File::isAt(const char* path) const {
    struct stat mine, there;
    if (fd_ < 0 || !path || fstat(fd_, &mine) != 0) return false;
    if (lstat(hostPath(path).c_str(), &there) != 0) return false;
    return mine.st_nlink > 0 && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Returns false for a file that is already closed, without recording a failure. Otherwise the File
// ends up closed even when false reports an error, so a second call has nothing to repeat.
bool File::close() {
    if (fd_ < 0) return false;
    if (isStdout_) {
        std::fflush(stdout);
        return true;
    }
    // The descriptor goes whatever the seam says.
    SystemError why = writable_ ? seamFailure(fault::Call::kClose, logicalName_) : SystemError();
    // Not repeated after an interruption: the descriptor may be released already, and its number
    // may by then belong to a file opened by another thread.
    int rc = ::close(fd_);
    if (rc != 0 && !why.failed()) why = SystemError::fromErrno(errno);
    fd_ = -1;
    pos_ = kUnknownPosition;
    dropReadBuffer();
    return !why.failed() || fail(why);
}

// ---- file-system operations -------------------------------------------------

namespace {
// stat (or, without follow, lstat) of a system path: present, absent (no
// such file, or nothing a link there leads to), or no answer with its
// failure.
PathAnswer examine(const char* path, struct stat& st, bool follow) {
    // st is filled in only when the answer is kPresent, so callers must check that before they use
    // it.
    PathAnswer answer;
    if (!path || !*path) return answer;
    SystemError injected = seamFailure(fault::Call::kStat, path);
    if (injected.failed()) {
        answer.presence = Presence::kUnknown;
        answer.error = injected;
        return answer;
    }
    std::string host = hostPath(path);
    if ((follow ? stat(host.c_str(), &st) : lstat(host.c_str(), &st)) != 0) {
        // Nothing there, or nothing a link there leads to, is an answer.
        bool absent = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
        if (!absent) {
            answer.presence = Presence::kUnknown;
            answer.error = SystemError::fromErrno(errno);
        }
        return answer;
    }
    answer.presence = Presence::kPresent;
    answer.directory = S_ISDIR(st.st_mode);
    answer.regular = S_ISREG(st.st_mode);
    answer.link = S_ISLNK(st.st_mode);
    // Only a regular file gets a size; the number stat gives for a directory or a device is no
    // length of contents.
    if (answer.regular) answer.size = static_cast<int64_t>(st.st_size);
    return answer;
}

// The failure of a call on path the fault seam makes, or of the system
// call that returned rc (errno); done for rc 0.
Outcome checked(int rc) { return rc == 0 ? Outcome() : failedWith(errno); }
}  // namespace

PathAnswer examinePath(const char* path) {
    struct stat st;
    return examine(path, st, true);
}

PathAnswer examineName(const char* path) {
    struct stat st;
    return examine(path, st, false);
}

// This and the next three give just one part of the answer. Why a lookup failed is dropped, so a
// caller that must tell a missing file from an unreadable one uses examinePath.
bool fileExists(const char* path) { return examinePath(path).there(); }

bool isDirectory(const char* path) { return examinePath(path).directory; }

bool isRegularFile(const char* path) { return examinePath(path).regular; }

int64_t fileSize(const char* path) { return examinePath(path).size; }

// A symbolic link is removed itself, not its target. Unlike in removeTree, a file that is not
// there is a failure.
Outcome removeFile(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    SystemError injected = seamFailure(fault::Call::kUnlink, path);
    if (injected.failed()) return Outcome(injected);
    noteNameChange();
    return checked(unlink(hostPath(path).c_str()));
}

// Fills a temporary file beside the destination and renames it into place at the end. Until that
// rename the destination keeps its old contents, and any failure leaves it as it was.
Outcome copyFile(const char* source, const char* destination) {
    Opened in = File::open(source, "rb");
    if (!in) return Outcome(in.error());
    std::string temp;
    Opened out = File::createBeside(destination, ".kohcopy", &temp);
    if (!out) return Outcome(out.error());
    // Faults on writes are named after the destination, not the temporary.
    out->logicalName_ = destination;
    Outcome done = copyContents(*in.get(), *out.get());
    in.take().reset();
    // Some file systems report a failed write only at closing, so this is checked before the copy
    // may replace anything. An earlier failure takes precedence.
    if (!out->close() && !done.failed()) done = Outcome(out->failure());
    out.take().reset();
    // The file it replaces gives the copy its mode and owner.
    if (done && isRegularFile(destination)) done = copyFileAttributes(destination, temp.c_str());
    if (done) done = replaceFile(temp.c_str(), destination);
    if (!done) {
        noteNameChange();
        unlink(hostPath(temp).c_str());  // the copy's own failure is the answer
    }
    return done;
}

// Makes a copy of path under a new name in the same directory, with the mode and owner of the
// original where permitted. The string at copy is cleared first and set only on success, so after
// a failure it names nothing.
Outcome copyBeside(const char* path, const char* tag, std::string* copy) {
    copy->clear();
    Opened in = File::open(path, "rb");
    if (!in) return Outcome(in.error());
    std::string made;
    Opened out = File::createBeside(path, tag, &made);
    if (!out) return Outcome(out.error());
    Outcome done = copyContents(*in.get(), *out.get());
    in.take().reset();
    if (!out->close() && !done.failed()) done = Outcome(out->failure());
    out.take().reset();
    // Comes after the close, and a failure here fails the whole copy, which is then removed below.
    if (done) done = copyFileAttributes(path, made.c_str());
    if (done) {
        *copy = made;
        return done;
    }
    noteNameChange();
    unlink(hostPath(made).c_str());
    return done;
}

// Gives to the owner, mode and extended attributes of from. A link at from is followed, one at to
// is refused. Owner and mode are changed through one descriptor, so they go to the same file that
// was checked even if the name is reused meanwhile.
Outcome copyFileAttributes(const char* from, const char* to) {
    struct stat source, target;
    if (!from || !*from || !to || !*to) return failedWith(ENOENT);
    PathAnswer examined = examine(from, source, true);
    if (!examined.there()) return examined.unknown() ? Outcome(examined.error) : failedWith(ENOENT);
    // O_NONBLOCK in the opens below keeps them from waiting if the name belongs to a FIFO, which
    // the check for a regular file then refuses.
    std::string host = hostPath(to);
    // O_NOFOLLOW: a link at to fails (ELOOP) instead of changing its target.
    int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file its user may write but not read can still be opened this way, and either kind of
    // descriptor serves for the changes below.
    if (fd < 0 && errno == EACCES) fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failedWith(errno);
    Outcome done = fstat(fd, &target) == 0 && S_ISREG(target.st_mode) ? Outcome() : failedWith(EINVAL);
    if (done && (target.st_uid != source.st_uid || target.st_gid != source.st_gid)) {
        // Only a privileged process gives a file away; the group alone may
        // still be one of the user's.
        if (fchown(fd, source.st_uid, source.st_gid) != 0 && target.st_gid != source.st_gid)
            (void)fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    }
    // Comes after the change of owner, because that may clear the set-user-ID and set-group-ID
    // bits. The mask drops the file type: 0100644 becomes 0644.
    if (done && fchmod(fd, source.st_mode & 07777) != 0) done = failedWith(errno);
    ::close(fd);
    return done ? copyExtendedAttributes(from, to) : done;
}

bool isSymbolicLink(const char* path) { return examineName(path).link; }

// Removes a file, a link itself, or a directory with everything below it. A path that is already
// gone is a success.
Outcome removeTree(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    noteNameChange();
    return removeTreeAt(AT_FDCWD, hostPath(path).c_str(), path);
}

// Renames source but refuses a destination that already exists; replaceFile is the one that
// overwrites.
Outcome moveFile(const char* source, const char* destination) {
    if (!source || !*source || !destination || !*destination) return failedWith(ENOENT);
    if (int injected = fault::onRename(destination)) return Outcome(injectedFailure(injected));
    std::string to = hostPath(destination);
    struct stat st;
    // lstat, so that even a link leading nowhere counts as taken. The rename at the end relies on
    // this check, since by itself it would replace a file.
    if (lstat(to.c_str(), &st) == 0) return failedWith(EEXIST);
    // link + unlink refuses an existing target without a race.
    std::string from = hostPath(source);
    noteNameChange();
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return Outcome();
    }
    if (errno == EEXIST) return failedWith(EEXIST);
    // Reached where a hard link cannot be made, as for a directory or on a file system without
    // them.
    return checked(rename(from.c_str(), to.c_str()));
}

// rename swaps the name in one step, so others see either the old file or the new one. Both paths
// must lie on one file system, otherwise it fails with EXDEV.
Outcome replaceFile(const char* source, const char* destination) {
    if (!source || !*source || !destination || !*destination) return failedWith(ENOENT);
    if (int injected = fault::onRename(destination)) return Outcome(injectedFailure(injected));
    noteNameChange();
    return checked(rename(hostPath(source).c_str(), hostPath(destination).c_str()));
}

Outcome linkFile(const char* path, const char* newPath) {
    if (!path || !*path || !newPath || !*newPath) return failedWith(ENOENT);
    SystemError injected = seamFailure(fault::Call::kLink, path);
    if (injected.failed()) return Outcome(injected);
    noteNameChange();
    // Without AT_SYMLINK_FOLLOW a link at path is linked itself.
    return checked(linkat(AT_FDCWD, hostPath(path).c_str(), AT_FDCWD, hostPath(newPath).c_str(), 0));
}

// A rename or a new file is an entry in its directory, and syncing the file alone need not store
// that entry. A null or empty path means the current directory.
Outcome syncDirectory(const char* path) {
    SystemError injected = seamFailure(fault::Call::kDirectorySync, path && *path ? path : ".");
    if (injected.failed()) return Outcome(injected);
    std::string host = hostPath(path && *path ? path : ".");
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failedWith(errno);
    bool synced = syncDescriptor(fd);
    int e = errno;
    ::close(fd);
    return synced ? Outcome() : failedWith(e);
}

// Only makes up a name; no file is created, so another process can take it before it is used.
// createBeside reserves the name by making the file.
std::string uniqueNameBeside(const char* path, const char* tag) {
    return std::string(path ? path : "") + (tag ? tag : "") + randomPart();
}

// Looks at the name itself, so a link to a regular file is not a plain file here, while
// isRegularFile says yes.
bool isPlainFile(const char* path) { return examineName(path).regular; }

// Compares device and inode, so two hard links to one file are the same, but a symbolic link and
// its target are not. The order of the tests matters: sa and sb hold values only after both
// lookups found something.
bool sameFile(const char* a, const char* b) {
    struct stat sa, sb;
    return examine(a, sa, false).there() && examine(b, sb, false).there() && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Outcome makeDirectory(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    SystemError injected = seamFailure(fault::Call::kMakeDirectory, path);
    if (injected.failed()) return Outcome(injected);
    noteNameChange();
    return checked(mkdir(hostPath(path).c_str(), 0777));
}

Outcome removeDirectory(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    SystemError injected = seamFailure(fault::Call::kUnlink, path);
    if (injected.failed()) return Outcome(injected);
    noteNameChange();
    return checked(rmdir(hostPath(path).c_str()));
}

// The current directory belongs to the whole process, so relative paths in all its threads change
// their meaning.
Outcome changeDirectory(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    noteNameChange();
    return checked(chdir(hostPath(path).c_str()));
}

// Answers whether changeDirectory could succeed without changing anything. On a directory X_OK
// asks for the right to pass through it, and access checks it for the real user, not the effective
// one.
Outcome canEnterDirectory(const char* path) {
    if (!path || !*path) return failedWith(ENOENT);
    std::string host = hostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return failedWith(errno);
    if (!S_ISDIR(st.st_mode)) return failedWith(ENOTDIR);
    return checked(access(host.c_str(), X_OK));
}

// Returns an empty string on failure, which includes a path that does not fit in the buffer with
// its NUL.
std::string currentDirectory() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

// Creates an empty file and returns its name in the caller's spelling of dir, or an empty string
// on failure. The file is closed but stays on disk, so removing it is up to the caller.
std::string makeTempFile(const char* dir, const char* prefix) {
    std::string d = dir && *dir ? std::string(dir) : std::string(".");
    std::string host = hostPath(d);
    std::string pattern = host + (host.empty() || host.back() == '/' ? "" : "/") + (prefix ? prefix : "") + "XXXXXX";
    std::string buf(pattern);
    noteNameChange();
    // Replaces the six X characters in place, hence the writable buffer.
    int fd = mkostemp(&buf[0], O_CLOEXEC);
    if (fd < 0) return std::string();
    ::close(fd);
    std::string name = buf.substr(buf.rfind('/') + 1);
    bool backslash = d.find('\\') != std::string::npos;
    char sep = backslash ? '\\' : '/';
    if (d.back() == '\\' || d.back() == '/') return d + name;
    return d + sep + name;
}

// A variable that is set but empty counts as not set. Whether the directory exists is not checked.
std::string tempDirectory() {
    const char* t = std::getenv("TEMP");
    if (!t || !*t) t = std::getenv("TMP");
    if (!t || !*t) t = "/tmp";
    return t;
}

// ---- directory reading -----------------------------------------------------

DirReader::~DirReader() { close(); }

// Can be called again on a reader in use, as the earlier directory is closed first. After a
// failure no directory is open, and next() returns false at once.
Outcome DirReader::open(const char* directory) {
    close();
    shown_ = directory && *directory ? directory : ".";
    failure_ = SystemError();
    if (int injected = fault::onOpen(shown_)) failure_ = injectedFailure(injected);
    host_ = hostPath(shown_.c_str());
    DIR* d = failure_.failed() ? nullptr : opendir(host_.c_str());
    if (!d && !failure_.failed()) failure_ = SystemError::fromErrno(errno);
    if (!d) return Outcome(failure_);
    dir_ = d;
    dotsLeft_ = 2;
    return Outcome();
}

// Gives "." and ".." first, made up here, and then the other entries in the order the system lists
// them. False means the end or a failure; failure_ tells which.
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
        // Cleared on each turn, since a link skipped below leaves its stat error behind and the
        // end of the directory would then look like a failure.
        errno = 0;
        struct dirent* e = readdir(static_cast<DIR*>(dir_));
        if (!e) {
            if (errno != 0) failure_ = SystemError::fromErrno(errno);
            return false;
        }
        // Already given at the start, so the system's own entries for them are passed over.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        failure_ = seamFailure(fault::Call::kStat, joinName(shown_, separatorOf(shown_), e->d_name));
        if (failure_.failed()) return false;
        // Links are followed, so one that leads to a directory is listed as a directory and one to
        // a file has that file's size.
        if (stat((host_ + "/" + e->d_name).c_str(), &st) != 0) {
            // A dangling link, or a loop of them, is no item.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) continue;
            failure_ = SystemError::fromErrno(errno);
            return false;
        }
        item.name = e->d_name;
        item.directory = S_ISDIR(st.st_mode);
        item.size = item.directory ? 0 : static_cast<uint64_t>(st.st_size);
        return true;
    }
}

// May be called repeatedly. failure_ is left alone, so the reason a listing stopped is still there
// after closing.
void DirReader::close() {
    if (dir_) closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    dotsLeft_ = 0;
}

}  // namespace platform
