#include "helpclient/KOHDDEConversation.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "helpclient/HelpLog.h"
#include "platform/dde.h"
#include "platform/immortal.h"
#include "platform/thread.h"

namespace {

constexpr int kRequestTimeoutMs = 30000;

// The process-wide list of the threads' DDE instance blocks.
KOHDDEThreadData* threadDataList = nullptr;

// The log of the instances' callback: the conversations' log.
HelpLog* callbackLog = nullptr;

void logLine(HelpLog& log, const char* name, const RString& text) {
    char head[64];
    std::snprintf(head, sizeof head, "%-16s: ", name);
    log.write(RString(head) + text);
}

// Guards every list: a thread only changes its own blocks, but the links
// are shared.
std::mutex& listLock() {
    static platform::Immortal<std::mutex> m;
    return m.get();
}

unsigned long self() { return platform::currentThreadId(); }

// The head is read under the lock too: another thread may be adding or
// removing its own block at the head.
KOHDDEThreadData* findBlock(KOHDDEThreadData* const& list) {
    std::lock_guard<std::mutex> held(listLock());
    for (KOHDDEThreadData* b = list; b; b = b->next)
        if (b->threadId == self()) return b;
    return nullptr;
}

// Finds the calling thread's block, making one when there is none.
template <typename T>
T* blockFor(HelpLog& log, KOHDDEThreadData*& list, const char* what) {
    logLine(log, "Step 1", what);
    KOHDDEThreadData* b = findBlock(list);
    logLine(log, "Step 2", what);
    if (!b) {
        logLine(log, what, RString(self()));
        b = new KOHDDEThreadData{self(), nullptr, new T()};
        logLine(log, "Step 3", what);
        {
            std::lock_guard<std::mutex> held(listLock());
            b->next = list;
            list = b;
        }
        logLine(log, "Step 4", what);
    }
    logLine(log, "Step 5", what);
    return static_cast<T*>(b->data);
}

// Unlinks the calling thread's block and returns its data (null for none).
void* removeThreadData(HelpLog& log, KOHDDEThreadData*& list) {
    logLine(log, "removeThreadData", "start");
    KOHDDEThreadData* found = nullptr;
    const char* how;
    {
        std::lock_guard<std::mutex> held(listLock());
        if (!list) {
            how = "no more blocks allocated";
        } else if (list->threadId == self()) {
            found = list;
            list = list->next;
            how = "first thread data block is being deleted";
        } else {
            how = "no thread data block found";
            for (KOHDDEThreadData* b = list; b->next; b = b->next) {
                if (b->next->threadId == self()) {
                    found = b->next;
                    b->next = found->next;
                    how = "non-first thread data block is being deleted";
                    break;
                }
            }
        }
    }
    logLine(log, "removeThreadData", how);
    if (!found) return nullptr;
    void* data = found->data;
    delete found;
    return data;
}

unsigned long ddeCallback(unsigned type) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(type));
    if (callbackLog) logLine(*callbackLog, "Callback", text);
    return 0;
}

}  // namespace

void KOHDDEConversation::ddeLog(const char* name, const RString& text) { logLine(log_, name, text); }

void initDdeClient() { threadDataList = nullptr; }

void endDdeClient() {
    std::lock_guard<std::mutex> held(listLock());
    while (threadDataList) {
        KOHDDEThreadData* next = threadDataList->next;
        KOHDDEInstanceData* td = static_cast<KOHDDEInstanceData*>(threadDataList->data);
        if (td->instance) platform::dde::uninitialize(td->instance);
        delete td;
        delete threadDataList;
        threadDataList = next;
    }
    callbackLog = nullptr;
}

const char* KOHDDEConversation::errorText(unsigned code) {
    switch (code) {
    case 0: return "no error";
    case 16387: return "dll not initialized";
    case 16388: return "incorrect dll usage";
    case 16390: return "invalid parameter";
    case 16394: return "no conversation is established";
    case 16399: return "system error";
    default: return "unknown";
    }
}

KOHDDEConversation::KOHDDEConversation(HelpLog& log) : log_(log) { callbackLog = &log; }

KOHDDEConversation::~KOHDDEConversation() {
    // The unloading thread's conversation and instance; the blocks that
    // ended workers left behind are freed with the list.
    KOHDDEConvData* mine = findConvData();
    if (mine && mine->conversation) platform::dde::disconnect(mine->conversation);
    std::lock_guard<std::mutex> held(listLock());
    while (convList_) {
        KOHDDEThreadData* next = convList_->next;
        KOHDDEConvData* c = static_cast<KOHDDEConvData*>(convList_->data);
        if (c != mine && c->conversation) platform::dde::disconnect(c->conversation);
        delete c;
        delete convList_;
        convList_ = next;
    }
}

int KOHDDEConversation::conversationEnded(KOHDDEEvent2&) { return 0; }

KOHDDEInstanceData* KOHDDEConversation::getThreadData() {
    return blockFor<KOHDDEInstanceData>(log_, threadDataList, "getThreadData");
}

KOHDDEConvData* KOHDDEConversation::getConvData() { return blockFor<KOHDDEConvData>(log_, convList_, "getConvData"); }

KOHDDEConvData* KOHDDEConversation::findConvData() {
    KOHDDEThreadData* b = findBlock(convList_);
    return b ? static_cast<KOHDDEConvData*>(b->data) : nullptr;
}

unsigned long KOHDDEConversation::initialize() {
    KOHDDEInstanceData* td = getThreadData();
    if (td->instance == 0) {
        ddeLog("initialize", "dde init starting");
        unsigned rc = platform::dde::initialize(&td->instance, ddeCallback);
        if (rc != platform::dde::kNoError) {
            td->instance = 0;
            td->lastError = rc;
            ddeLog("DdeInitialize", errorText(rc));
            ddeLog("initialize", "dde init failed");
        }
        ddeLog("initialize", "dde init completed");
    }
    return td->instance;
}

int KOHDDEConversation::begin(const char* service, const char* topic) {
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
            return 0;
        }
    }
    if (cd->conversation) {
        ddeLog("Found Conversation Data", "Conv - begin");
        platform::dde::disconnect(cd->conversation);  // replaced below
        cd->conversation = nullptr;
    }
    ddeLog("Step 6", "Conv - begin");
    ddeLog("Step 6a", "Conv - begin");
    ddeLog("Step 6b", "Conv - begin");
    ddeLog("APP NAME", service ? service : "");
    ddeLog("TOPIC NAME", topic ? topic : "");
    cd->conversation = platform::dde::connect(td->instance, service, topic);
    ddeLog("Step 7", "Conv - begin");
    int result = 1;
    if (cd->conversation) {
        ddeLog("begin", "conversation started");
    } else {
        td->lastError = platform::dde::lastError(td->instance);
        ddeLog("DdeConnect", errorText(td->lastError));
        ddeLog("begin", "unable to start conversation");
        result = 0;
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
    KOHDDEConvData* cd = findConvData();
    if (!cd || !cd->conversation) {
        ddeLog("requestData", "conversation not established");
        return;
    }
    KOHDDEInstanceData* td = getThreadData();
    platform::dde::Data* data = platform::dde::request(cd->conversation, item ? item : "", kRequestTimeoutMs);
    if (data) {
        unsigned size = 0;
        const unsigned char* bytes = platform::dde::accessData(data, &size);
        if (bytes) {
            unsigned n = size > sizeof td->reply ? static_cast<unsigned>(sizeof td->reply) : size;
            std::memcpy(td->reply, bytes, n);
            td->replyLength = n;
            char text[64];
            std::snprintf(text, sizeof text, "transaction returned %d bytes.", static_cast<int>(n));
            ddeLog("requestData", text);
        } else {
            td->lastError = platform::dde::lastError(td->instance);
            ddeLog("DdeAccessData", errorText(td->lastError));
            td->reply[0] = 0;
            td->replyLength = 1;
            ddeLog("requestData", "can't access transaction data");
        }
        KOHDDEEvent1 event{td->reply, td->replyLength};
        this->data(event);
        platform::dde::freeData(data);
        return;
    }
    td->lastError = platform::dde::lastError(td->instance);
    ddeLog("DdeClientTransaction", errorText(td->lastError));
    ddeLog("requestData", "client transaction failed");
    platform::dde::disconnect(cd->conversation);
    cd->conversation = nullptr;
    KOHDDEEvent2 ended;
    conversationEnded(ended);
}

void KOHDDEConversation::end() {
    KOHDDEConvData* cd = findConvData();
    if (!cd || !cd->conversation) {
        ddeLog("end", "conversation not established");
        return;
    }
    platform::dde::disconnect(cd->conversation);
    cd->conversation = nullptr;
    ddeLog("end", "done");
}

int KOHDDEConversation::isEstablished() {
    KOHDDEConvData* cd = findConvData();
    return cd && cd->conversation != nullptr;
}

void KOHDDEConversation::cleanup() {
    if (isEstablished()) end();
    KOHDDEThreadData* b = findBlock(threadDataList);
    KOHDDEInstanceData* td = b ? static_cast<KOHDDEInstanceData*>(b->data) : nullptr;
    if (td && td->instance) {
        platform::dde::uninitialize(td->instance);
        td->instance = 0;
    }
    delete static_cast<KOHDDEInstanceData*>(removeThreadData(log_, threadDataList));
    delete static_cast<KOHDDEConvData*>(removeThreadData(log_, convList_));
}
