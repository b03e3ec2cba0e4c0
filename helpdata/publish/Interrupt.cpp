#ifndef KOH_FLAVOUR_CGI
#include "helpdata/publish/Interrupt.h"

#include "platform/signals.h"

namespace {
bool armed = false;
}  // namespace

void armInterrupts() {
    platform::signals::installInterruptHandlers();
    armed = true;
}

void disarmInterrupts() { armed = false; }

int pendingInterrupt() { return armed ? platform::signals::interruptSignal() : 0; }

void checkInterrupt() {
    if (int signal = pendingInterrupt()) throw Interrupted(signal);
}
#endif
