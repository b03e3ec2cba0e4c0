// The DDE conversations with the browser: the URL conversation (topic
// "WWW_OpenURL") and the Activate conversation ("WWW_Activate"). Their
// answers go to the browser-number setter they are given.
#ifndef KOH_HELPCLIENT_BROWSERCONVERSATION_H
#define KOH_HELPCLIENT_BROWSERCONVERSATION_H

#include <functional>
#include <mutex>

#include "helpclient/KOHDDEConversation.h"

// Browser window numbers of the DDE requests: any window, and Netscape's
// window after a start of Netscape or the end of its URL conversation.
constexpr long kAnyBrowserWindow = -1;
constexpr long kNetscapeWindow = 4;

class BrowserConversation : public KOHDDEConversation {
public:
    // The kinds.
    static constexpr int kActivate = 0;
    static constexpr int kUrl = 1;

    using BrowserNumberSetter = std::function<void(long)>;
    BrowserConversation(int kind, KOHDDEClient& client, BrowserNumberSetter setBrowserNumber);
    ~BrowserConversation() override;
    void data(KOHDDEEvent1& event) override;
    void conversationEnded(KOHDDEEvent2& event) override;
    void cleanup();
    // Every worker sets the data before its first request; they share it.
    void setData(const RString& url, bool isNetscape);

    const int kind;

private:
    bool netscapeWindow();

    std::mutex dataLock_;
    RString url_;
    bool isNetscape_ = false;
    BrowserNumberSetter setBrowserNumber_;
};

#endif
