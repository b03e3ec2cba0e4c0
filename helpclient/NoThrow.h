// Keeps exceptions inside the library: what the exports and the workers
// run goes through noThrow, which turns any exception (an allocation
// failure among them) into the call's failure result and a log line. A
// cancelled worker still unwinds (the platform's ThreadCancelled passes).
// Destructors and the ends of threads run their work through quietly,
// which lets nothing out and is not interrupted by a cancellation.
#ifndef KOH_HELPCLIENT_NOTHROW_H
#define KOH_HELPCLIENT_NOTHROW_H

#include <new>

#include "helpclient/HelpLog.h"
#include "helpclient/KOHError.h"
#include "platform/thread.h"

// Logs that an exception was caught ("Error N caught" for the library's
// error codes, with the code's number; "Out of memory caught" for an
// allocation failure); never throws.
void logCaught(HelpLog& log, const KOHException* error) noexcept;
void logOutOfMemory(HelpLog& log) noexcept;

template <typename F>
int noThrow(HelpLog& log, int failure, F&& body) {
    try {
        return body();
    } catch (platform::ThreadCancelled&) {
        throw;
    } catch (const KOHException& error) {
        logCaught(log, &error);
    } catch (const std::bad_alloc&) {
        logOutOfMemory(log);
    } catch (...) {
        logCaught(log, nullptr);
    }
    return failure;
}

template <typename F>
void quietly(F&& body) noexcept {
    try {
        platform::CancelDeferred deferred;
        body();
    } catch (...) {
        // Nothing can be reported from here.
    }
}

#endif
