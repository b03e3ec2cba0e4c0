/*
 * Runs the client side of a DDE exchange over a Unix stream socket. initialize enters an instance
 * in a table guarded by one mutex and gives out its id; connect sends a 'C' frame and waits for
 * 'A', and the conversation it returns carries the descriptor and that id. request sends 'Q' on
 * the descriptor and turns the answer into data or an error code, which setError files under the
 * id for lastError to read. The table's lock is not held while a call waits on the socket.
 */
#include "platform/dde.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <memory>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ddeframe.h"
#include "platform/immortal.h"
#include "platform/kernel_posix.h"
#include "platform/thread.h"

namespace platform {
namespace dde {

// Holds the instance's id and not a pointer to it, so a conversation can outlive uninitialize:
// setError then finds no entry and changes nothing.
struct Conversation {
    unsigned long instance;
    int fd;
};

struct Data {
    std::string bytes;
};

namespace {

struct Instance {
    Callback callback;
    unsigned lastError = kNoError;
};

struct Instances {
    std::mutex lock;
    unsigned long next = 1;
    std::map<unsigned long, Instance> table;
};

Immortal<Instances>& instancesHolder() {
    static Immortal<Instances> i;
    return i;
}

Instances& instances() { return instancesHolder().get(); }

bool setError(unsigned long instance, unsigned error) {
    Instances& all = instances();
    std::lock_guard<std::mutex> held(all.lock);
    auto it = all.table.find(instance);
    if (it == all.table.end()) return false;
    it->second.lastError = error;
    return true;
}

bool known(unsigned long instance) {
    Instances& all = instances();
    std::lock_guard<std::mutex> held(all.lock);
    return all.table.count(instance) != 0;
}

constexpr int kConnectTimeoutMs = 5000;

}  // namespace

}  // namespace dde

// Only the forking thread goes on in the child, so a table lock that another thread held at the
// fork would stay locked there.
void renewDdeAfterFork() { dde::instancesHolder().renew(); }

namespace dde {

std::string runtimeDirectory() {
    const char* dir = std::getenv("KOH_DDE_DIR");
    if (dir && *dir) return dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/kohelp-dde";
    return "/tmp/kohelp-dde-" + std::to_string(geteuid());
}

unsigned initialize(unsigned long* instance, Callback callback) {
    if (!instance) return kInvalidParameter;
    Instances& all = instances();
    std::lock_guard<std::mutex> held(all.lock);
    // The first id is 1, the next 2. uninitialize gives no number back, so an old id does not come
    // to mean a newer instance.
    unsigned long id = all.next++;
    all.table[id] = Instance{callback};
    *instance = id;
    return kNoError;
}

bool uninitialize(unsigned long instance) {
    Instances& all = instances();
    std::lock_guard<std::mutex> held(all.lock);
    return all.table.erase(instance) != 0;
}

unsigned lastError(unsigned long instance) {
    Instances& all = instances();
    std::lock_guard<std::mutex> held(all.lock);
    auto it = all.table.find(instance);
    return it == all.table.end() ? static_cast<unsigned>(kDllNotInitialized) : it->second.lastError;
}

ConversationPtr connect(unsigned long instance, const char* service, const char* topic) {
    if (!known(instance)) return nullptr;
    testCancel();
    std::string dir = runtimeDirectory();
    std::string path = servicePath(service);
    struct sockaddr_un addr;
    int fd = -1;
    // The path must be shorter than sun_path, since its terminating NUL is copied too. Whatever
    // fails here leaves fd at -1 and ends as kNoConvEstablished.
    if (service && topic && runtimeDirectoryIsPrivate(dir) && path.size() < sizeof addr.sun_path) {
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        char kind = 0;
        std::string payload;
        bool accepted = false;
        try {
            accepted = sendFrame(fd, 'C', topic) &&
                       receiveFrame(fd, kind, payload, kConnectTimeoutMs, true) == kFrame && kind == 'A';
        } catch (ThreadCancelled&) {
            close(fd);
            throw;
        }
        if (accepted) {
            setError(instance, kNoError);
            return ConversationPtr(new Conversation{instance, fd});
        }
        close(fd);
    }
    setError(instance, kNoConvEstablished);
    return nullptr;
}

// The header only declares Conversation, so the deletion has to stand here, where the type is
// complete. The result of sending 'T' is ignored because the socket is closed either way.
void Disconnect::operator()(Conversation* conversation) const {
    if (!conversation) return;
    sendFrame(conversation->fd, 'T', std::string());
    close(conversation->fd);
    std::default_delete<Conversation>()(conversation);
}

DataPtr request(Conversation* conversation, const char* item, int timeoutMs) {
    if (!conversation || !item) return nullptr;
    unsigned long instance = conversation->instance;
    if (!sendFrame(conversation->fd, 'Q', item)) {
        setError(instance, kNoConvEstablished);
        return nullptr;
    }
    char kind = 0;
    std::string payload;
    // A cancellation thrown from this wait needs no catch: the descriptor belongs to the
    // conversation, which the caller still owns.
    ReceiveResult r = receiveFrame(conversation->fd, kind, payload, timeoutMs, true);
    if (r == kFrame && kind == 'D') {
        setError(instance, kNoError);
        return DataPtr(new Data{payload});
    }
    // A closed socket, a frame that is too long and an answer of an unexpected kind all fall
    // through to kNoConvEstablished.
    setError(instance, r == kTimedOut               ? kDataAckTimeout
                       : r == kFrame && kind == 'N' ? kNotProcessed
                                                    : kNoConvEstablished);
    return nullptr;
}

// The pointer leads into the Data object and is valid only until that is freed. For null data
// *size is left as it was.
const unsigned char* accessData(const Data* data, unsigned* size) {
    if (!data) return nullptr;
    if (size) *size = static_cast<unsigned>(data->bytes.size());
    return reinterpret_cast<const unsigned char*>(data->bytes.data());
}

void FreeData::operator()(Data* data) const { std::default_delete<Data>()(data); }

}  // namespace dde
}  // namespace platform
