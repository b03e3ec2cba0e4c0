// Window-less timers with the library's slot table. A timer's callback
// comes through the message queue of the thread that started it, so it
// runs only while that thread dispatches its messages. Failures raise a
// KOHException: the table cannot grow, start of a started timer.
#ifndef KOH_HELPCLIENT_KOHTIMER_H
#define KOH_HELPCLIENT_KOHTIMER_H

#include <vector>

#include "helpclient/KOHMutex.h"
#include "string/RString.h"

class KOHTimerFunction {
public:
    virtual ~KOHTimerFunction();
    virtual void fire(unsigned long timerId) = 0;
};

// One entry of the timer table.
struct TimerSlot {
    unsigned long interval = 1000;         // ms
    KOHTimerFunction* function = nullptr;  // none while stopped (not owned)
    unsigned long timerId = 0;             // system timer id, 0 while stopped
    int refCount = 0;                      // KOHTimer objects on the slot
};

// The timer table: index 0 is never used; it grows by 10 slots at a time.
// Every access to it is made under its mutex.
struct TimerTable {
    unsigned long length() const { return static_cast<unsigned long>(slots.size()); }

    std::vector<TimerSlot> slots;
    KOHUnnamedMutex resource;
};

// The library's timer table (the help manager's).
TimerTable& libraryTimerTable();

class KOHTimer {
public:
    // A timer on a free slot of the library's table, or of the given one.
    KOHTimer();
    explicit KOHTimer(TimerTable& table);
    // Stops the timer (a timer never outlives its object), frees the slot.
    virtual ~KOHTimer();
    virtual void start(KOHTimerFunction* function);
    virtual void start(KOHTimerFunction* function, unsigned long interval);
    virtual void stop();
    virtual RString shortText() const;
    virtual RString detailText() const;
    virtual void setInterval(unsigned long interval);

    bool isStarted() const;
    unsigned long id() const { return slot_ + kIdBase; }
    unsigned long interval() const;

    KOHTimer(const KOHTimer&) = delete;
    KOHTimer& operator=(const KOHTimer&) = delete;

    // A timer's id is its slot + kIdBase.
    static constexpr unsigned long kIdBase = 1000;

private:
    TimerTable& table_;
    unsigned long slot_;
};

#endif
