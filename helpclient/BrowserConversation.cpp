#include "helpclient/BrowserConversation.h"

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"

BrowserConversation::BrowserConversation(int conversationKind) : kind(conversationKind) {}

BrowserConversation::~BrowserConversation() = default;

void BrowserConversation::setData(const RString& newUrl, int netscape) {
    url = newUrl;
    isNetscape = netscape;
    htmlHelpMgr.writeLog("You set Data before the Request to Activate");
}

int BrowserConversation::data(KOHDDEEvent1& event) {
    FunctionTrace trace("BrowserConversation::data(KOHDDEEvent1&)");
    unsigned long value = event.length ? event.reply[0] : 0;
    htmlHelpMgr.writeLog(RString("Data Event Received:  browser window ID = ") + RString(value));
    if (kind == 1 && isNetscape) htmlHelpMgr.setBrowserNumber(static_cast<long>(value));
    return 0;
}

int BrowserConversation::conversationEnded(KOHDDEEvent2&) {
    FunctionTrace trace("BrowserConversation::conversationEnded(KOHDDEEvent2&)");
    if (kind == 1 && isNetscape) htmlHelpMgr.setBrowserNumber(4);
    return 0;
}

void BrowserConversation::cleanup() {
    FunctionTrace trace("BrowserConversation::cleanup()");
    KOHDDEConversation::cleanup();
}
