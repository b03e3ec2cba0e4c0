// A DDE client conversation whose DDE instance and conversation handle are
// kept per thread: one object is shared by the process and each thread has
// its own instance (in the process-wide thread-data list) and handle (in
// the object's own list). Every step is logged as "%-16s: %s".
#ifndef KOH_HELPCLIENT_KOHDDECONVERSATION_H
#define KOH_HELPCLIENT_KOHDDECONVERSATION_H

#include "string/RString.h"

class HelpLog;

namespace platform {
namespace dde {
struct Conversation;
}
}  // namespace platform

// One block of a per-thread data list.
struct KOHDDEThreadData {
    unsigned long threadId;
    KOHDDEThreadData* next;
    void* data;
};

// The DDE instance block of a thread.
struct KOHDDEInstanceData {
    unsigned long instance = 0;  // 0 = none
    unsigned lastError = 0;
    unsigned char reply[512] = {};
    unsigned replyLength = 0;
};

// A thread's conversation on one object.
struct KOHDDEConvData {
    platform::dde::Conversation* conversation = nullptr;
};

// Data event: the calling thread's reply.
struct KOHDDEEvent1 {
    const unsigned char* reply;
    unsigned length;
};
// Conversation-ended event.
struct KOHDDEEvent2 {};

class KOHDDEConversation {
public:
    // Every step goes to the log.
    explicit KOHDDEConversation(HelpLog& log);
    virtual ~KOHDDEConversation();
    virtual int begin(const char* service, const char* topic);
    virtual void end();
    virtual void requestData(const char* item);
    virtual int data(KOHDDEEvent1& event) = 0;
    virtual int conversationEnded(KOHDDEEvent2& event);

    int isEstablished();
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

    HelpLog& log_;
    KOHDDEThreadData* convList_ = nullptr;
};

// Empties the process-wide thread-data list at load; frees what is left in
// it at unload (the threads' instances are uninitialised).
void initDdeClient();
void endDdeClient();

#endif
