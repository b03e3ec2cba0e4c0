// A DDE client conversation whose DDE instance and conversation handle are
// kept per thread: one object is shared by the process and each thread has
// its own instance (in the thread-data list of the library's DDE client)
// and handle (in the object's own list). Every step is logged as
// "%-16s: %s".
#ifndef KOH_HELPCLIENT_KOHDDECONVERSATION_H
#define KOH_HELPCLIENT_KOHDDECONVERSATION_H

#include <memory>
#include <mutex>

#include "platform/dde.h"
#include "string/RString.h"

class HelpLog;

// One block of a per-thread data list: the thread, the next block and the
// thread's data. The list owns its blocks.
template <typename T>
struct KOHDDEThreadData {
    unsigned long threadId;
    std::unique_ptr<KOHDDEThreadData> next;
    T data;
};

// A per-thread data list. A thread only adds and removes its own block, but
// the links are shared: they are read and changed under the list's lock.
template <typename T>
class KOHDDEThreadList {
public:
    KOHDDEThreadList() = default;
    ~KOHDDEThreadList();
    KOHDDEThreadList(const KOHDDEThreadList&) = delete;
    KOHDDEThreadList& operator=(const KOHDDEThreadList&) = delete;

    // The calling thread's data, null when it has no block.
    T* find();
    // The calling thread's data, in a new block at the head when it has
    // none; the steps are logged under what.
    T& get(HelpLog& log, const char* what);
    // Removes and frees the calling thread's block (logged as
    // "removeThreadData").
    void remove(HelpLog& log);

private:
    std::mutex lock_;
    std::unique_ptr<KOHDDEThreadData<T>> head_;
};

// The DDE instance block of a thread; the instance is uninitialised when
// the block is freed.
struct KOHDDEInstanceData {
    KOHDDEInstanceData() = default;
    ~KOHDDEInstanceData();
    KOHDDEInstanceData(const KOHDDEInstanceData&) = delete;
    KOHDDEInstanceData& operator=(const KOHDDEInstanceData&) = delete;

    unsigned long instance = 0;  // 0 = none
    unsigned lastError = 0;
    static constexpr unsigned kReplyBytes = 512;
    unsigned char reply[kReplyBytes] = {};
    unsigned replyLength = 0;
};

// A thread's conversation on one object, disconnected when it is replaced,
// ended or freed.
struct KOHDDEConvData {
    platform::dde::ConversationPtr conversation;
};

// The library's DDE client: the process-wide list of the threads' DDE
// instance blocks, and the log of the conversations and of the instances'
// callback.
class KOHDDEClient {
public:
    explicit KOHDDEClient(HelpLog& log);
    KOHDDEClient(const KOHDDEClient&) = delete;
    KOHDDEClient& operator=(const KOHDDEClient&) = delete;

    HelpLog& log;
    KOHDDEThreadList<KOHDDEInstanceData> threadData;
};

// The library's DDE client (the help manager's).
KOHDDEClient& libraryDdeClient();

// Data event: the calling thread's reply.
struct KOHDDEEvent1 {
    const unsigned char* reply;
    unsigned length;
};
// Conversation-ended event.
struct KOHDDEEvent2 {};

class KOHDDEConversation {
public:
    // Every step goes to the client's log.
    explicit KOHDDEConversation(KOHDDEClient& client);
    virtual ~KOHDDEConversation();
    virtual bool begin(const char* service, const char* topic);
    virtual void end();
    virtual void requestData(const char* item);
    virtual void data(KOHDDEEvent1& event) = 0;
    virtual void conversationEnded(KOHDDEEvent2& event);

    bool isEstablished();
    // Releases the calling thread's conversation and DDE instance.
    void cleanup();

    // The text of a DDEML error code.
    static const char* errorText(unsigned code);

protected:
    unsigned long initialize();
    KOHDDEInstanceData* getThreadData();
    KOHDDEConvData* getConvData();
    // The calling thread's conversation block, without making one.
    KOHDDEConvData* findConvData();

    // Logs "%-16s: %s".
    void ddeLog(const char* name, const RString& text);

    KOHDDEClient& client_;
    HelpLog& log_;
    KOHDDEThreadList<KOHDDEConvData> convList_;
};

#endif
