// The DDE client calls of the client library (DDEML: DdeInitialize,
// DdeConnect, DdeClientTransaction for a synchronous text request,
// DdeAccessData, DdeFreeDataHandle, DdeDisconnect, DdeUninitialize,
// DdeGetLastError), carried over Unix domain sockets.
//
// A DDE server (the browser) listens on one socket per service name, named
// after the service in upper case, in the private runtime directory
// (runtimeDirectory(): owned by the user, mode 0700; a directory that is
// not so is never used). The frames they exchange are in ddeframe.h.
// Instances belong to the thread that made them, as in DDEML.
// The calls that wait (connect, request) are cancellation points.
#ifndef KOH_PLATFORM_DDE_H
#define KOH_PLATFORM_DDE_H

#include <memory>
#include <string>

namespace platform {
namespace dde {

// DDEML error codes.
enum Error : unsigned {
    kNoError = 0,
    kDataAckTimeout = 0x4002,
    kDllNotInitialized = 0x4003,
    kDllUsage = 0x4004,
    kInvalidParameter = 0x4006,
    kNotProcessed = 0x4009,
    kNoConvEstablished = 0x400A,
    kSysError = 0x400F,
};

// The callback of a client instance; this transport never calls it with a
// server transaction.
using Callback = unsigned long (*)(unsigned transactionType);

struct Conversation;
struct Data;

// Ending a conversation frees it (DdeDisconnect); freeing data is
// DdeFreeDataHandle. The pointers own what they hold.
struct Disconnect {
    void operator()(Conversation* conversation) const;
};
struct FreeData {
    void operator()(Data* data) const;
};
using ConversationPtr = std::unique_ptr<Conversation, Disconnect>;
using DataPtr = std::unique_ptr<Data, FreeData>;

// A client-only instance; stores its id (never 0) in *instance. Returns an
// error code (kNoError on success, kInvalidParameter for a null argument).
unsigned initialize(unsigned long* instance, Callback callback);
bool uninitialize(unsigned long instance);
// The instance's last error (kDllNotInitialized for an unknown instance).
unsigned lastError(unsigned long instance);

// Connects to the service's server on the topic; null when no server
// accepts it (lastError: kNoConvEstablished, or kDllNotInitialized).
ConversationPtr connect(unsigned long instance, const char* service, const char* topic);
// One synchronous request for the item in text format, waiting at most
// timeoutMs. Null when the server refused it (kNotProcessed), did not
// answer in time (kDataAckTimeout) or went away (kNoConvEstablished).
DataPtr request(Conversation* conversation, const char* item, int timeoutMs);
// The bytes of the data; null for null data.
const unsigned char* accessData(const Data* data, unsigned* size);

// Where the servers' sockets are: KOH_DDE_DIR when set, else
// $XDG_RUNTIME_DIR/kohelp-dde, else /tmp/kohelp-dde-UID.
std::string runtimeDirectory();

}  // namespace dde
}  // namespace platform

#endif
