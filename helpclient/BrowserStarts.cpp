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
        if (pending_.size() >= kCapacity) return false;
        pending_.push_back(std::move(start));
        if (serving_) return true;
        serving_ = true;
    }
    try {
        KOHThread worker;
        worker.start(&serve_);
    } catch (...) {
        std::lock_guard<std::mutex> held(lock_);
        serving_ = false;
        throw;
    }
    return true;
}

void BrowserStarts::serve() {
    // However the worker ends (a cancellation at unload among them), the
    // next request finds no worker and starts one.
    struct Done {
        BrowserStarts& starts;
        ~Done() {
            quietly([this] {
                std::lock_guard<std::mutex> held(starts.lock_);
                starts.serving_ = false;
            });
        }
    } done{*this};
    for (;;) {
        Start next;
        {
            std::lock_guard<std::mutex> held(lock_);
            if (pending_.empty()) return;
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        noThrow(log_, 0, [&] {
            startOne(next);
            return 1;
        });
    }
}

void BrowserStarts::startOne(const Start& start) {
    int64_t wait = 0;
    {
        std::lock_guard<std::mutex> held(lock_);
        int64_t now = platform::steadyclock::nowMilliseconds();
        if (started_ && now - lastStartMs_ < kSpacingMs) wait = kSpacingMs - (now - lastStartMs_);
    }
    if (wait > 0) {
        log_.write(" browser previously started within 7 seconds - gone to sleep");
        platform::steadyclock::sleepFor(wait);
        log_.write("finished sleeping now!");
    }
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

size_t BrowserStarts::waiting() {
    std::lock_guard<std::mutex> held(lock_);
    return pending_.size();
}

bool BrowserStarts::lastStart(int64_t& ms) {
    std::lock_guard<std::mutex> held(lock_);
    ms = lastStartMs_;
    return started_;
}

void BrowserStarts::forget() {
    std::lock_guard<std::mutex> held(lock_);
    pending_.clear();
    started_ = false;
    lastStartMs_ = 0;
}
