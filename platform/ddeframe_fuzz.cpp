// Fuzz target of the DDE frames the client library reads: the input is
// what a DDE server (the browser) sends over its socket. It is written into
// one end of a socket pair, which is then shut for writing, and the other
// end is read frame by frame, as the client reads its answers, until the
// stream ends or a frame is refused. Each frame read must be exactly the
// bytes it came from (encodeFrame of what was read), and no payload may be
// longer than kMaxPayload.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ddeframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[0], SHUT_WR);
    std::string input(reinterpret_cast<const char*>(data), sent);
    size_t consumed = 0;
    while (true) {
        char kind = 0;
        std::string payload;
        platform::dde::ReceiveResult r = platform::dde::receiveFrame(fds[1], kind, payload, 1000, false);
        if (r != platform::dde::kFrame) {
            if (r == platform::dde::kTimedOut) std::abort();  // every byte was there, and then the end
            break;
        }
        if (payload.size() > platform::dde::kMaxPayload) std::abort();
        std::string frame = platform::dde::encodeFrame(kind, payload);
        if (input.compare(consumed, frame.size(), frame) != 0) std::abort();
        consumed += frame.size();
    }
    close(fds[0]);
    close(fds[1]);
    return 0;
}
