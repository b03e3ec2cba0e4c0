// Interruption of a kohcfg run (SIGINT, SIGTERM, SIGHUP; one that kohcfg was
// started with ignored, as by nohup, stays ignored): the signal is only
// noted when it arrives (platform/signals.h); the run turns it into an
// Interrupted exception at its safe points, every open, write and rename of
// its files, between the steps of a command and while it waits for a child,
// and backs out as after a failed write.
#ifndef KOH_HELPDATA_PUBLISH_INTERRUPT_H
#define KOH_HELPDATA_PUBLISH_INTERRUPT_H

#include <string>

#include "platform/failure.h"

// The exception of a run that was interrupted by a signal; its code is
// the signal's number.
class Interrupted : public platform::Failure {
public:
    explicit Interrupted(int signal) : platform::Failure(signal, "interrupted by signal " + std::to_string(signal)) {}
    int signal() const { return code(); }
};

// Whether the run's safe points honour a noted signal.
class Interrupts {
public:
    // Installs the handlers and makes the safe points honour them.
    void arm();
    // The safe points stop honouring a noted signal: the back-out and the
    // last steps of a publication run to their end whatever arrives
    // meanwhile.
    void disarm() { armed_ = false; }
    // Raises Interrupted at a safe point when a signal was noted and the
    // interrupts are armed.
    void check() const;
    // The signal that check would raise for (0 for none).
    int pending() const;

private:
    bool armed_ = false;
};

#endif
