/*
 * Turns the browser's DDE answers into the window number kept by the client. setData() stores the
 * URL and the browser kind, and the event methods then call the setter, but just for a URL
 * conversation with Netscape. The lock guards the stored data, which several workers share.
 */
#include "helpclient/BrowserConversation.h"

#include <utility>

#include "helpclient/FunctionTrace.h"
#include "helpclient/HelpLog.h"

BrowserConversation::BrowserConversation(int conversationKind, KOHDDEClient& client,
                                         BrowserNumberSetter setBrowserNumber)
    : KOHDDEConversation(client), kind(conversationKind), setBrowserNumber_(std::move(setBrowserNumber)) {}

BrowserConversation::~BrowserConversation() = default;

void BrowserConversation::setData(const RString& newUrl, bool netscape) {
    {
        std::lock_guard<std::mutex> held(dataLock_);
        url_ = newUrl;
        isNetscape_ = netscape;
    }
    log_.write("You set Data before the Request to Activate");
}

// The browser's answers on this conversation set the window number.
bool BrowserConversation::netscapeWindow() {
    std::lock_guard<std::mutex> held(dataLock_);
    return kind == kUrl && isNetscape_;
}

void BrowserConversation::data(KOHDDEEvent1& event) {
    FunctionTrace trace(log_, "BrowserConversation::data(KOHDDEEvent1&)");
    // An event without data counts as window 0.
    unsigned long value = event.length ? event.reply[0] : 0;
    log_.write(RString("Data Event Received:  browser window ID = ") + RString(value));
    // The lock is already released here, so the setter runs without it.
    if (netscapeWindow()) setBrowserNumber_(static_cast<long>(value));
}

void BrowserConversation::conversationEnded(KOHDDEEvent2&) {
    FunctionTrace trace(log_, "BrowserConversation::conversationEnded(KOHDDEEvent2&)");
    // The window id received earlier is replaced, as it belonged to the conversation that has
    // ended.
    if (netscapeWindow()) setBrowserNumber_(kNetscapeWindow);
}

void BrowserConversation::cleanup() {
    FunctionTrace trace(log_, "BrowserConversation::cleanup()");
    KOHDDEConversation::cleanup();
}
