/*
 * Runs DDE client conversations in which a thread finds its DDE instance and its conversation by
 * its own id, in two locked lists. begin makes the instance when there is none and connects;
 * requestData needs that conversation, copies the reply into the thread's instance block and hands
 * it to data. end drops only the conversation, while cleanup also uninitialises the instance and
 * removes both of the thread's blocks. When a DDE call fails, its code goes to lastError and its
 * text to the log.
 */
#include "helpclient/KOHDDEConversation.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "helpclient/HelpLog.h"
#include "helpclient/NoThrow.h"
#include "platform/dde.h"
#include "platform/thread.h"

namespace {

constexpr int kRequestTimeoutMs = 30000;

// The cut at 63 characters concerns only the padded name; text is appended whole, whatever its
// length.
void logLine(HelpLog& log, const char* name, const RString& text) {
    char head[64];
    std::snprintf(head, sizeof head, "%-16s: ", name);
    log.write(RString(head) + text);
}

unsigned long self() { return platform::currentThreadId(); }

// DDE calls this with no conversation object at hand, so the log is reached through
// libraryDdeClient.
unsigned long ddeCallback(unsigned type) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(type));
    logLine(libraryDdeClient().log, "Callback", text);
    return 0;
}

}  // namespace

// ---- per-thread data lists --------------------------------------------------

template <typename T>
KOHDDEThreadList<T>::~KOHDDEThreadList() {
    // Block by block: no recursion through the links.
    quietly([this] {
        while (head_) head_ = std::move(head_->next);
    });
}

// The returned pointer may be used after the lock is released: blocks do not move when links
// change, and only the owning thread takes its block out of the list.
template <typename T>
T* KOHDDEThreadList<T>::find() {
    // The head is read under the lock too: another thread may be adding or
    // removing its own block at the head.
    std::lock_guard<std::mutex> held(lock_);
    for (KOHDDEThreadData<T>* b = head_.get(); b; b = b->next.get())
        if (b->threadId == self()) return &b->data;
    return nullptr;
}

template <typename T>
T& KOHDDEThreadList<T>::get(HelpLog& log, const char* what) {
    logLine(log, "Step 1", what);
    T* data = find();
    logLine(log, "Step 2", what);
    // The lock need not be held from find to the insertion, since no other thread adds a block
    // with this id in between.
    if (!data) {
        logLine(log, what, RString(self()));
        auto block = std::make_unique<KOHDDEThreadData<T>>();
        block->threadId = self();
        data = &block->data;
        logLine(log, "Step 3", what);
        {
            std::lock_guard<std::mutex> held(lock_);
            // The old head must move into the new block first; assigning head_ before that would
            // free the whole existing chain.
            block->next = std::move(head_);
            head_ = std::move(block);
        }
        logLine(log, "Step 4", what);
    }
    logLine(log, "Step 5", what);
    return *data;
}

template <typename T>
void KOHDDEThreadList<T>::remove(HelpLog& log) {
    logLine(log, "removeThreadData", "start");
    std::unique_ptr<KOHDDEThreadData<T>> found;  // freed outside the lock
    const char* how;
    {
        std::lock_guard<std::mutex> held(lock_);
        if (!head_) {
            how = "no more blocks allocated";
        } else if (head_->threadId == self()) {
            found = std::move(head_);
            // The rest of the list is moved out of found here; otherwise freeing found would free
            // the blocks behind it too.
            head_ = std::move(found->next);
            how = "first thread data block is being deleted";
        } else {
            how = "no thread data block found";
            // The head has been ruled out, so the walk looks one block ahead and keeps the
            // predecessor, whose link has to change: with blocks A, B, C and B the caller's, b
            // stops at A and A's next becomes C.
            for (KOHDDEThreadData<T>* b = head_.get(); b->next; b = b->next.get()) {
                if (b->next->threadId == self()) {
                    found = std::move(b->next);
                    b->next = std::move(found->next);
                    how = "non-first thread data block is being deleted";
                    break;
                }
            }
        }
    }
    logLine(log, "removeThreadData", how);
}

// The member templates are defined in this source file, so the two list types must be instantiated
// here for other files to link against them.
template class KOHDDEThreadList<KOHDDEInstanceData>;
template class KOHDDEThreadList<KOHDDEConvData>;

// ---- the client -------------------------------------------------------------

KOHDDEInstanceData::~KOHDDEInstanceData() {
    quietly([this] {
        // An instance that cleanup or a failed begin has already uninitialised was set to 0 there,
        // so it is not uninitialised twice.
        if (instance) platform::dde::uninitialize(instance);
    });
}

// The instances that ended workers left behind go with the list.
KOHDDEClient::KOHDDEClient(HelpLog& clientLog) : log(clientLog) {}

// ---- conversations ----------------------------------------------------------

void KOHDDEConversation::ddeLog(const char* name, const RString& text) { logLine(log_, name, text); }

const char* KOHDDEConversation::errorText(unsigned code) {
    switch (code) {
    case platform::dde::kNoError: return "no error";
    case platform::dde::kDllNotInitialized: return "dll not initialized";
    case platform::dde::kDllUsage: return "incorrect dll usage";
    case platform::dde::kInvalidParameter: return "invalid parameter";
    case platform::dde::kNoConvEstablished: return "no conversation is established";
    case platform::dde::kSysError: return "system error";
    default: return "unknown";
    }
}

KOHDDEConversation::KOHDDEConversation(KOHDDEClient& client) : client_(client), log_(client.log) {}

// The unloading thread's conversation and the ones that ended workers left
// behind go with the list.
KOHDDEConversation::~KOHDDEConversation() = default;

// Does nothing unless overridden. requestData calls it after a failed transaction; end does not.
void KOHDDEConversation::conversationEnded(KOHDDEEvent2&) {}

KOHDDEInstanceData* KOHDDEConversation::getThreadData() { return &client_.threadData.get(log_, "getThreadData"); }

KOHDDEConvData* KOHDDEConversation::getConvData() { return &convList_.get(log_, "getConvData"); }

KOHDDEConvData* KOHDDEConversation::findConvData() { return convList_.find(); }

unsigned long KOHDDEConversation::initialize() {
    KOHDDEInstanceData* td = getThreadData();
    if (td->instance == 0) {
        ddeLog("initialize", "dde init starting");
        unsigned rc = platform::dde::initialize(&td->instance, ddeCallback);
        if (rc != platform::dde::kNoError) {
            // begin tests the instance and not the return code, so a failure has to leave 0 here.
            td->instance = 0;
            td->lastError = rc;
            ddeLog("DdeInitialize", errorText(rc));
            ddeLog("initialize", "dde init failed");
        }
        ddeLog("initialize", "dde init completed");
    }
    return td->instance;
}

bool KOHDDEConversation::begin(const char* service, const char* topic) {
    // Only the log line is limited to 511 characters; connect gets the full names.
    char text[512];
    std::snprintf(text, sizeof text, "service %s, topic %s", service ? service : "", topic ? topic : "");
    ddeLog("begin", text);
    ddeLog("Step 1", "Conv - begin");
    KOHDDEInstanceData* td = getThreadData();
    ddeLog("Step 2", "Conv - begin");
    KOHDDEConvData* cd = getConvData();
    ddeLog("Step 3", "Conv - begin");
    if (td->instance == 0) {
        ddeLog("Step 4", "Conv - begin");
        initialize();
        ddeLog("Step 5", "Conv - begin");
        if (td->instance == 0) {
            ddeLog("begin", "dde instance is not set");
            return false;
        }
    }
    // A thread holds at most one conversation per object. The old one goes before the new
    // connection is tried, so a failed begin leaves the thread with none.
    if (cd->conversation) {
        ddeLog("Found Conversation Data", "Conv - begin");
        cd->conversation.reset();  // replaced below
    }
    ddeLog("Step 6", "Conv - begin");
    ddeLog("Step 6a", "Conv - begin");
    ddeLog("Step 6b", "Conv - begin");
    ddeLog("APP NAME", service ? service : "");
    ddeLog("TOPIC NAME", topic ? topic : "");
    cd->conversation = platform::dde::connect(td->instance, service, topic);
    ddeLog("Step 7", "Conv - begin");
    bool result = true;
    if (cd->conversation) {
        ddeLog("begin", "conversation started");
    } else {
        // The error has to be read while the instance still exists, before it is uninitialised
        // below.
        td->lastError = platform::dde::lastError(td->instance);
        ddeLog("DdeConnect", errorText(td->lastError));
        ddeLog("begin", "unable to start conversation");
        result = false;
        // The next begin makes a new instance.
        platform::dde::uninitialize(td->instance);
        td->instance = 0;
    }
    ddeLog("Step 8", "Conv - begin");
    ddeLog("Step 9", "Conv - begin");
    return result;
}

void KOHDDEConversation::requestData(const char* item) {
    ddeLog("requestData", RString("item(") + (item ? item : "") + ").");
    // Looks without creating, so that a request with no begin before it does not leave an empty
    // block in the list.
    KOHDDEConvData* cd = findConvData();
    if (!cd || !cd->conversation) {
        ddeLog("requestData", "conversation not established");
        return;
    }
    KOHDDEInstanceData* td = getThreadData();
    platform::dde::DataPtr data = platform::dde::request(cd->conversation.get(), item ? item : "", kRequestTimeoutMs);
    if (data) {
        unsigned size = 0;
        const unsigned char* bytes = platform::dde::accessData(data.get(), &size);
        if (bytes) {
            // A reply longer than the buffer is cut: 700 bytes give n = 512. No terminating zero
            // is added, so data has to go by the length.
            unsigned n = size > sizeof td->reply ? static_cast<unsigned>(sizeof td->reply) : size;
            std::memcpy(td->reply, bytes, n);
            td->replyLength = n;
            char text[64];
            std::snprintf(text, sizeof text, "transaction returned %d bytes.", static_cast<int>(n));
            ddeLog("requestData", text);
        } else {
            td->lastError = platform::dde::lastError(td->instance);
            ddeLog("DdeAccessData", errorText(td->lastError));
            // A reply that cannot be read is still delivered, as a single zero byte with length 1.
            td->reply[0] = 0;
            td->replyLength = 1;
            ddeLog("requestData", "can't access transaction data");
        }
        // The event points into the thread's own block, so the bytes last until its next request
        // overwrites them or cleanup frees the block.
        KOHDDEEvent1 event{td->reply, td->replyLength};
        this->data(event);
        return;
    }
    td->lastError = platform::dde::lastError(td->instance);
    ddeLog("DdeClientTransaction", errorText(td->lastError));
    ddeLog("requestData", "client transaction failed");
    // Dropped before the handler runs, so isEstablished is already false inside it. The instance
    // stays, unlike after a failed connect, and the next begin uses it again.
    cd->conversation.reset();
    KOHDDEEvent2 ended;
    conversationEnded(ended);
}

void KOHDDEConversation::end() {
    KOHDDEConvData* cd = findConvData();
    if (!cd || !cd->conversation) {
        ddeLog("end", "conversation not established");
        return;
    }
    cd->conversation.reset();
    ddeLog("end", "done");
}

bool KOHDDEConversation::isEstablished() {
    KOHDDEConvData* cd = findConvData();
    return (cd != nullptr) && cd->conversation != nullptr;
}

// The order matters: the conversation goes before the instance it was made with, and the blocks go
// last. The instance block belongs to the thread, so conversation objects of the same client share
// it on that thread. find is used so that no block is made merely to be removed.
void KOHDDEConversation::cleanup() {
    if (isEstablished()) end();
    KOHDDEInstanceData* td = client_.threadData.find();
    if (td && td->instance) {
        platform::dde::uninitialize(td->instance);
        td->instance = 0;
    }
    client_.threadData.remove(log_);
    convList_.remove(log_);
}
