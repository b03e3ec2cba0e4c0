// The DDE conversations with the browser: kind 1 is the URL conversation
// (topic "WWW_OpenURL"), kind 0 the Activate conversation ("WWW_Activate").
// Their answers go to the browser-number setter they are given.
#ifndef KOH_HELPCLIENT_BROWSERCONVERSATION_H
#define KOH_HELPCLIENT_BROWSERCONVERSATION_H

#include <functional>
#include <mutex>

#include "helpclient/KOHDDEConversation.h"

class BrowserConversation : public KOHDDEConversation {
public:
    using BrowserNumberSetter = std::function<void(long)>;
    BrowserConversation(int kind, KOHDDEClient& client, BrowserNumberSetter setBrowserNumber);
    ~BrowserConversation() override;
    int data(KOHDDEEvent1& event) override;
    int conversationEnded(KOHDDEEvent2& event) override;
    void cleanup();
    // Every worker sets the data before its first request; they share it.
    void setData(const RString& url, int isNetscape);

    const int kind;

private:
    bool netscapeWindow();

    std::mutex dataLock_;
    RString url_;
    int isNetscape_ = 0;
    BrowserNumberSetter setBrowserNumber_;
};

#endif
