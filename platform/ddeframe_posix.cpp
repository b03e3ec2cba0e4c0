/*
 * Encodes, sends and receives the DDE frames, and finds or makes the socket a service listens on.
 * receiveFrame reads the fixed header first, checks the length in it and only then reads that many
 * payload bytes, both through readExactly and against one deadline. Client and server both get the
 * socket's path from servicePath and both require runtimeDirectoryIsPrivate before they use it.
 */
#include "platform/ddeframe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/dde.h"
#include "platform/path.h"
#include "platform/thread.h"

namespace platform {
namespace dde {
namespace {

constexpr int kWaitSliceMilliseconds = 100;  // a wait looks at cancellation this often

int64_t nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reads exactly n bytes before the deadline (-1: none).
ReceiveResult readExactly(int fd, unsigned char* out, size_t n, int64_t deadline, bool cancellable) {
    size_t got = 0;
    while (got < n) {
        // Without a deadline the wait is still cut into slices, so that testCancel runs between
        // them. With 30 ms left the slice is 30, not 100.
        int slice = kWaitSliceMilliseconds;
        if (deadline >= 0) {
            int64_t left = deadline - nowMs();
            if (left <= 0) return kTimedOut;
            slice = static_cast<int>(std::min<int64_t>(left, kWaitSliceMilliseconds));
        }
        if (cancellable) testCancel();
        struct pollfd p {
            fd, POLLIN, 0
        };
        int rc = poll(&p, 1, slice);
        if (rc < 0 && errno != EINTR) return kClosed;
        // Zero means that a slice ran out, not the whole wait; the deadline is looked at again at
        // the top of the loop.
        if (rc <= 0) continue;
        ssize_t r = recv(fd, out + got, n - got, 0);
        // The peer has closed its end. Bytes of an unfinished frame already read do not count, and
        // the result is kClosed.
        if (r == 0) return kClosed;
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return kClosed;
        }
        got += static_cast<size_t>(r);
    }
    return kFrame;
}

}  // namespace

std::string encodeFrame(char kind, const std::string& payload) {
    uint32_t n = static_cast<uint32_t>(payload.size());
    std::string frame(kFrameHeaderSize, '\0');
    frame[0] = kind;
    // Lowest byte first: a payload of 258 bytes gives 02 01 00 00.
    for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return frame + payload;
}

bool decodeFrameHeader(const unsigned char header[kFrameHeaderSize], char& kind, uint32_t& length) {
    kind = static_cast<char>(header[0]);
    length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(header[1 + i]) << (8 * i);
    return length <= kMaxPayload;
}

bool sendFrame(int fd, char kind, const std::string& payload) {
    if (payload.size() > kMaxPayload) return false;
    std::string frame = encodeFrame(kind, payload);
    size_t sent = 0;
    while (sent < frame.size()) {
        // send may take only part of the frame, hence the loop. With MSG_NOSIGNAL a closed peer
        // gives an error here instead of a SIGPIPE, which by default ends the process.
        ssize_t w = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(w);
    }
    return true;
}

ReceiveResult receiveFrame(int fd, char& kind, std::string& payload, int timeoutMs, bool cancellable) {
    // One deadline covers header and payload: with 5000 ms, a header that took 4000 leaves 1000
    // for the payload.
    int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    unsigned char header[kFrameHeaderSize];
    ReceiveResult r = readExactly(fd, header, kFrameHeaderSize, deadline, cancellable);
    if (r != kFrame) return r;
    uint32_t length;
    // The length is checked before the payload is allocated, so a peer cannot make this reserve
    // more than kMaxPayload bytes.
    if (!decodeFrameHeader(header, kind, length)) return kBadFrame;
    payload.assign(length, '\0');
    if (length == 0) return kFrame;
    return readExactly(fd, reinterpret_cast<unsigned char*>(&payload[0]), length, deadline, cancellable);
}

bool runtimeDirectoryIsPrivate(const std::string& directory) {
    struct stat st;
    // lstat does not follow a link, so a symbolic link to a private directory is refused too.
    if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string servicePath(const char* service) {
    std::string name(service ? service : "");
    for (char& c : name) {
        c = asciiUpper(c);
        // A slash would name a subdirectory, so "a/b" becomes "A_B".
        if (c == '/') c = '_';
    }
    return runtimeDirectory() + "/" + name;
}

int listenService(const char* service) {
    std::string dir = runtimeDirectory();
    noteNameChange();
    // The result is not looked at, since the directory may exist already; the check that follows
    // decides in either case.
    mkdir(dir.c_str(), 0700);
    if (!runtimeDirectoryIsPrivate(dir)) return -1;
    std::string path = servicePath(service);
    struct sockaddr_un addr;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A socket file left by an earlier server would make bind fail with EADDRINUSE.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace dde
}  // namespace platform
