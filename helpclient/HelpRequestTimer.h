// The URL request's worker body and its watchdog timer.
#ifndef KOH_HELPCLIENT_HELPREQUESTTIMER_H
#define KOH_HELPCLIENT_HELPREQUESTTIMER_H

#include "helpclient/KOHThread.h"
#include "helpclient/KOHTimer.h"
#include "string/RString.h"

class IHtmlHelpStatics;

// The body of a URL worker: loadUrlGo with the URL and DDE, then the
// cleanup of both browser conversations for the worker. The worker's
// thread owns it (KOHThread::start with a unique_ptr).
class UrlRequestFunction : public KOHThreadFunction {
public:
    UrlRequestFunction(IHtmlHelpStatics& manager, const RString& url, int useDde)
        : manager(manager), url(url), useDde(useDde) {}
    ~UrlRequestFunction() override;
    void run() override;

    // Starts the worker on a new body for the request (KOHThread::start,
    // with its errors).
    static void startOn(KOHThread& worker, IHtmlHelpStatics& manager, const RString& url, int useDde);

    IHtmlHelpStatics& manager;
    RString url;
    int useDde;
};

// The watchdog: the worker it watches and its URL (under the manager's
// request lock).
class HelpRequestTimer : public KOHTimer {
public:
    explicit HelpRequestTimer(TimerTable& table);
    ~HelpRequestTimer() override;

    unsigned long threadId = 0;
    RString url;
};

// Calls a member operation of the manager when the timer fires.
class HelpTimerFunction : public KOHTimerFunction {
public:
    using Operation = void (IHtmlHelpStatics::*)();
    HelpTimerFunction(IHtmlHelpStatics& manager, Operation operation) : manager(manager), operation(operation) {}
    ~HelpTimerFunction() override;
    void fire(unsigned long timerId) override;

    IHtmlHelpStatics& manager;
    Operation operation;
};

#endif
