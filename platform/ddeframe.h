// The frames that a DDE client and server exchange over their socket.
//
//   offset  width  field
//   0       1      kind
//   1       4      payload length n, little-endian, at most 65536
//   5       n      payload
//
// kinds: client to server 'C' connect (payload: topic), 'Q' request
// (payload: item), 'T' terminate (empty, no answer; the client closes);
// server to client 'A' connect accepted, 'R' connect refused (empty),
// 'D' data (payload: the reply bytes), 'N' request refused (empty).
// A server may also just close the socket.
#ifndef KOH_PLATFORM_DDEFRAME_H
#define KOH_PLATFORM_DDEFRAME_H

#include <cstdint>
#include <string>

namespace platform {
namespace dde {

constexpr uint32_t kMaxPayload = 65536;
// A frame: its kind (one byte) and the payload's length (4 bytes, little-endian).
constexpr size_t kFrameHeaderSize = 5;

std::string encodeFrame(char kind, const std::string& payload);
// Decodes the header; false when the length is too large.
bool decodeFrameHeader(const unsigned char header[kFrameHeaderSize], char& kind, uint32_t& length);

bool sendFrame(int fd, char kind, const std::string& payload);

enum ReceiveResult { kFrame, kClosed, kTimedOut, kBadFrame };
// Reads one frame, waiting at most timeoutMs (-1: no limit); with
// cancellable, a cancellation point (thread.h) while it waits.
ReceiveResult receiveFrame(int fd, char& kind, std::string& payload, int timeoutMs, bool cancellable);

// For servers: listens on the service's socket in the runtime directory,
// which is made (mode 0700) when missing. Returns the listening descriptor
// (close-on-exec), -1 on failure.
int listenService(const char* service);
// The socket path of a service.
std::string servicePath(const char* service);
// Whether the runtime directory may be used: a directory of the user's own
// with no access for others.
bool runtimeDirectoryIsPrivate(const std::string& directory);

}  // namespace dde
}  // namespace platform

#endif
