// Browser starts: one bounded queue served by one worker thread of the
// library's thread support. The worker starts the browsers in the order
// they were asked for, each at least kSpacingMs after the previous real
// start (the monotonic clock of platform/steadyclock.h, in milliseconds);
// it waits out the rest of the spacing itself, so no caller and no URL
// worker ever sleeps for a start. It runs while starts are waiting and
// ends when the queue is empty; the library's unload ends it as it ends
// every worker, then finishes the queue (finish): no accepted start goes
// without being made or logged.
#ifndef KOH_HELPCLIENT_BROWSERSTARTS_H
#define KOH_HELPCLIENT_BROWSERSTARTS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "helpclient/KOHThread.h"
#include "string/RString.h"

class HelpLog;

class BrowserStarts {
public:
    // Starts waiting at most; the next one is refused.
    static constexpr size_t kCapacity = 16;
    // The least time between two starts.
    static constexpr int64_t kSpacingMs = 7000;

    // One start: the command line with the URL, the browser command it
    // was made from, and whether the browser is Netscape.
    struct Start {
        RString commandLine;
        RString browserCommand;
        bool isNetscape = false;
    };

    // Starts browsers writing to log, telling setBrowserNumber which kind of
    // browser each was (both outlive the queue).
    BrowserStarts(HelpLog& log, std::function<void(long)> setBrowserNumber);
    BrowserStarts(const BrowserStarts&) = delete;
    BrowserStarts& operator=(const BrowserStarts&) = delete;

    // Queues a start; false (nothing queued) when kCapacity starts are
    // waiting. Starts the worker when none runs (KOHThread::start's errors;
    // the start then stays queued for the next worker).
    bool request(Start start);

    // At unload or exit, once no worker of the library runs: a start whose
    // time has come (nothing left of the spacing) is made at once; the
    // others, the one the ended worker was waiting for among them, are
    // logged as dropped.
    void finish();

    // Tests: the starts waiting, whether a start was made and when (ms);
    // forget() empties the queue and forgets the last start.
    size_t waiting();
    bool lastStart(int64_t& ms);
    void forget();

private:
    class Serve : public KOHThreadFunction {
    public:
        explicit Serve(BrowserStarts& starts) : starts_(starts) {}
        ~Serve() override;
        void run() override;

    private:
        BrowserStarts& starts_;
    };

    void serve();
    // The milliseconds left of the spacing (0: a start may be made now).
    int64_t spacingLeftLocked() const;
    // Makes the start, without waiting; spaces the next one from it.
    void launch(const Start& start);

    HelpLog& log_;
    std::function<void(long)> setBrowserNumber_;
    Serve serve_{*this};
    std::mutex lock_;
    // Under lock_. The worker holds the start it took while it waits out
    // the spacing (a worker ended meanwhile leaves it there).
    std::deque<Start> pending_;
    std::unique_ptr<Start> held_;
    // Whether a worker runs or is being started; cleared under the same
    // lock that sees the queue empty, so that a start queued after that is
    // served by a new worker.
    bool serving_ = false;
    bool started_ = false;
    int64_t lastStartMs_ = 0;
};

#endif
