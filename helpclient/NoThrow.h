// Keeps exceptions inside the library: what the exports and the workers
// run goes through noThrow, which turns any exception into the call's
// failure result and a log line. A cancelled worker still unwinds (the
// platform's ThreadCancelled passes).
#ifndef KOH_HELPCLIENT_NOTHROW_H
#define KOH_HELPCLIENT_NOTHROW_H

#include "helpclient/HelpLog.h"
#include "platform/thread.h"

// Logs that an exception was caught ("Error N caught" for the library's
// int error codes); never throws.
void logCaught(HelpLog& log, const int* code) noexcept;

template <typename F>
int noThrow(HelpLog& log, int failure, F&& body) {
    try {
        return body();
    } catch (platform::ThreadCancelled&) {
        throw;
    } catch (int code) {
        logCaught(log, &code);
    } catch (...) {
        logCaught(log, nullptr);
    }
    return failure;
}

#endif
