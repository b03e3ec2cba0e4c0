// Window-less timers with a process-wide slot table. A timer's callback
// comes through the message queue of the thread that started it, so it
// runs only while that thread dispatches its messages. Failures raise a
// KOHError: the table cannot grow, start of a started timer.
#ifndef KOH_HELPCLIENT_KOHTIMER_H
#define KOH_HELPCLIENT_KOHTIMER_H

#include "helpclient/KOHMutex.h"
#include "string/RString.h"

class KOHTimerFunction {
public:
    virtual ~KOHTimerFunction();
    virtual void fire(unsigned long timerId) = 0;
};

// One entry of the timer table.
struct TimerSlot {
    unsigned long interval = 1000;        // ms
    KOHTimerFunction* function = nullptr; // none while stopped (not owned)
    unsigned long timerId = 0;            // system timer id, 0 while stopped
    int refCount = 0;                     // KOHTimer objects on the slot
};

// The table: index 0 is never used; it grows by 10 slots at a time.
struct TimerTable {
    TimerSlot* slots = nullptr;
    unsigned long length = 0;
};
extern TimerTable timerTable;
extern KOHUnnamedMutex* timerTableResource;

class KOHTimer {
public:
    KOHTimer();
    // Stops the timer (a timer never outlives its object), frees the slot.
    virtual ~KOHTimer();
    virtual void start(KOHTimerFunction* function);
    virtual void start(KOHTimerFunction* function, unsigned long interval);
    virtual void stop();
    virtual RString shortText() const;
    virtual RString detailText() const;
    virtual void setInterval(unsigned long interval);

    int isStarted() const;
    unsigned long id() const { return slot_ + 1000; }
    unsigned long interval() const;

    KOHTimer(const KOHTimer&) = delete;
    KOHTimer& operator=(const KOHTimer&) = delete;

private:
    unsigned long slot_;
};

#endif
