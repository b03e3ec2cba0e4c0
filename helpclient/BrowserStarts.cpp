/*
 * Starts browsers one at a time from a bounded queue, spaced by kSpacingMs. request() queues a
 * start and, if no worker is serving, starts a thread for serve(), which runs until the queue is
 * empty. A start waits out the spacing in held_, so that it outlives a worker ended in its sleep.
 * lock_ guards the queue and the shared state and is free during sleeps and launches.
 */
#include "helpclient/BrowserStarts.h"

#include <utility>

#include "helpclient/BrowserConversation.h"
#include "helpclient/HelpLog.h"
#include "helpclient/NoThrow.h"
#include "platform/process.h"
#include "platform/steadyclock.h"

BrowserStarts::BrowserStarts(HelpLog& log, std::function<void(long)> setBrowserNumber)
    : log_(log), setBrowserNumber_(std::move(setBrowserNumber)) {}

BrowserStarts::Serve::~Serve() = default;

void BrowserStarts::Serve::run() { starts_.serve(); }

bool BrowserStarts::request(Start start) {
    {
        std::lock_guard<std::mutex> held(lock_);
        // The limit covers queued starts; one already moved to held_ is not counted.
        if (pending_.size() >= kCapacity) return false;
        pending_.push_back(std::move(start));
        if (serving_) return true;
        // Set under the same lock as the queueing, so two callers cannot both start a worker.
        serving_ = true;
    }
    try {
        KOHThread worker;
        worker.start(&serve_);
    } catch (...) {
        std::lock_guard<std::mutex> held(lock_);
        // Without this, later requests would count on a worker that does not exist. The start
        // stays queued.
        serving_ = false;
        throw;
    }
    return true;
}

void BrowserStarts::serve() {
    // A worker ended by anything but an empty queue (a cancellation at
    // unload among them) lets the next request start one.
    struct Done {
        BrowserStarts& starts;
        bool cleared = false;
        ~Done() {
            if (cleared) return;
            quietly([this] {
                std::lock_guard<std::mutex> held(starts.lock_);
                starts.serving_ = false;
            });
        }
    } done{*this};
    for (;;) {
        int64_t wait = 0;
        {
            std::lock_guard<std::mutex> held(lock_);
            // A start that an ended worker held comes first.
            if (!held_) {
                if (pending_.empty()) {
                    // Clearing the flag under the lock that saw the queue empty leaves no gap: a
                    // later request finds it false and starts a worker. Done must then not clear
                    // it again, as a new worker may have set it.
                    serving_ = false;
                    done.cleared = true;
                    return;
                }
                held_ = std::make_unique<Start>(std::move(pending_.front()));
                pending_.pop_front();
            }
            wait = spacingLeftLocked();
        }
        if (wait > 0) {
            log_.write(" browser previously started within 7 seconds - gone to sleep");
            platform::steadyclock::sleepFor(wait);
            log_.write("finished sleeping now!");
        }
        std::unique_ptr<Start> next;
        {
            std::lock_guard<std::mutex> held(lock_);
            next = std::move(held_);
        }
        // finish() or forget() may have taken the held start during the sleep.
        if (!next) continue;
        noThrow(log_, 0, [&] {
            launch(*next);
            return 1;
        });
    }
}

// The caller holds lock_. For a start 2000 ms ago the result is kSpacingMs - 2000; 0 means that a
// browser may start now.
int64_t BrowserStarts::spacingLeftLocked() const {
    if (!started_) return 0;
    int64_t since = platform::steadyclock::nowMilliseconds() - lastStartMs_;
    return since < kSpacingMs ? kSpacingMs - since : 0;
}

void BrowserStarts::launch(const Start& start) {
    log_.write("  starting a new browser");
    platform::Process browser;
    platform::ProcessOptions options;
    options.inheritHandles = false;
    options.orphan = true;
    bool created = browser.start(start.commandLine.text(), options);
    {
        // The next start is spaced from this one, also when it failed.
        std::lock_guard<std::mutex> held(lock_);
        started_ = true;
        lastStartMs_ = platform::steadyclock::nowMilliseconds();
    }
    if (!created) {
        log_.write(RString("Can't start EXE: ") + start.commandLine);
        log_.write(RString("Browser Path: ") + start.browserCommand);
        log_.write(RString("Corlune Help - Error") + " : " + "The system web browser could not be started.");
    }
    setBrowserNumber_(start.isNetscape ? kNetscapeWindow : kAnyBrowserWindow);
}

void BrowserStarts::finish() {
    for (;;) {
        std::unique_ptr<Start> next;
        bool now = false;
        {
            std::lock_guard<std::mutex> held(lock_);
            // The held start is older than the queued ones, so it goes first.
            if (held_) {
                next = std::move(held_);
            } else if (!pending_.empty()) {
                next = std::make_unique<Start>(std::move(pending_.front()));
                pending_.pop_front();
            } else {
                return;
            }
            // Nothing sleeps here. A launch renews the start time, so starts taken right after it
            // are dropped and logged.
            now = spacingLeftLocked() == 0;
        }
        noThrow(log_, 0, [&] {
            if (now) launch(*next);
            else log_.write(RString("Browser start dropped, the library is ending: ") + next->commandLine);
            return 1;
        });
    }
}

size_t BrowserStarts::waiting() {
    std::lock_guard<std::mutex> held(lock_);
    return pending_.size();
}

bool BrowserStarts::lastStart(int64_t& ms) {
    std::lock_guard<std::mutex> held(lock_);
    // The time has meaning only when the result is true.
    ms = lastStartMs_;
    return started_;
}

void BrowserStarts::forget() {
    std::lock_guard<std::mutex> held(lock_);
    // serving_ is left alone: a running worker finds nothing to do and clears it itself.
    pending_.clear();
    held_.reset();
    started_ = false;
    lastStartMs_ = 0;
}
