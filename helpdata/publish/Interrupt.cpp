/*
 * Turns a noted signal into an Interrupted exception, but only while armed; otherwise pending
 * reports 0.
 */
#include "helpdata/publish/Interrupt.h"

#include "platform/signals.h"

void Interrupts::arm() {
    platform::signals::installInterruptHandlers();
    armed_ = true;
}

int Interrupts::pending() const { return armed_ ? platform::signals::interruptSignal() : 0; }

void Interrupts::check() const {
    if (int signal = pending()) throw Interrupted(signal);
}
