// Keeps exceptions inside the library: what the exports and the workers
// run goes through noThrow, which turns any exception into the call's
// failure result and a log line. A cancelled worker still unwinds (the
// platform's ThreadCancelled passes).
#ifndef KOH_HELPCLIENT_NOTHROW_H
#define KOH_HELPCLIENT_NOTHROW_H

#include "helpclient/HelpLog.h"
#include "helpclient/KOHError.h"
#include "platform/thread.h"

// Logs that an exception was caught ("Error N caught" for the library's
// error codes, with the code's number); never throws.
void logCaught(HelpLog& log, const KOHError* code) noexcept;

template <typename F>
int noThrow(HelpLog& log, int failure, F&& body) {
    try {
        return body();
    } catch (platform::ThreadCancelled&) {
        throw;
    } catch (KOHError code) {
        logCaught(log, &code);
    } catch (...) {
        logCaught(log, nullptr);
    }
    return failure;
}

#endif
