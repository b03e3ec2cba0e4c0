// The DDE conversations with the browser: kind 1 is the URL conversation
// (topic "WWW_OpenURL"), kind 0 the Activate conversation ("WWW_Activate").
// Their answers go to the browser-number setter they are given.
#ifndef KOH_HELPCLIENT_BROWSERCONVERSATION_H
#define KOH_HELPCLIENT_BROWSERCONVERSATION_H

#include <functional>

#include "helpclient/KOHDDEConversation.h"

class BrowserConversation : public KOHDDEConversation {
public:
    using BrowserNumberSetter = std::function<void(long)>;
    BrowserConversation(int kind, HelpLog& log, BrowserNumberSetter setBrowserNumber);
    ~BrowserConversation() override;
    int data(KOHDDEEvent1& event) override;
    int conversationEnded(KOHDDEEvent2& event) override;
    void cleanup();
    void setData(const RString& url, int isNetscape);

    int kind;
    RString url;
    int isNetscape = 0;

private:
    BrowserNumberSetter setBrowserNumber_;
};

#endif
