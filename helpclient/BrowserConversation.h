// The DDE conversations with the browser: kind 1 is the URL conversation
// (topic "WWW_OpenURL"), kind 0 the Activate conversation ("WWW_Activate").
// Their answers feed the manager's browserNumber.
#ifndef KOH_HELPCLIENT_BROWSERCONVERSATION_H
#define KOH_HELPCLIENT_BROWSERCONVERSATION_H

#include "helpclient/KOHDDEConversation.h"

class BrowserConversation : public KOHDDEConversation {
public:
    explicit BrowserConversation(int kind);
    ~BrowserConversation() override;
    int data(KOHDDEEvent1& event) override;
    int conversationEnded(KOHDDEEvent2& event) override;
    void cleanup();
    void setData(const RString& url, int isNetscape);

    int kind;
    RString url;
    int isNetscape = 0;
};

#endif
