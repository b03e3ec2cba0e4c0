#include "helpclient/KOHTimer.h"

#include "platform/message.h"

TimerTable timerTable;

namespace {

// The common timer procedure: finds the slot of the system timer and calls
// its function outside the table lock.
void timerProc(unsigned long systemTimerId) {
    KOHTimerFunction* function = nullptr;
    unsigned long timerId = 0;
    {
        KOHMutexLock guard(*timerTableResource);
        for (unsigned long i = 1; i < timerTable.length; ++i) {
            TimerSlot& s = timerTable.slots[i];
            if (s.timerId == systemTimerId && s.function) {
                function = s.function;
                timerId = i + 1000;
                break;
            }
        }
    }
    if (function) function->fire(timerId);
}

}  // namespace

KOHTimerFunction::~KOHTimerFunction() = default;

KOHTimer::KOHTimer() : slot_(0) {
    KOHMutexLock guard(*timerTableResource);
    for (unsigned long i = 1; i < timerTable.length; ++i) {
        if (timerTable.slots[i].refCount == 0 && !timerTable.slots[i].function) {
            slot_ = i;
            break;
        }
    }
    if (slot_ == 0) {
        // Timer ids (slot + 1000) stay below 32767.
        if (timerTable.length + 1010 >= 0x7fff) throw KOHError::kTimerTableFull;
        unsigned long old = timerTable.length;
        TimerSlot* grown = new TimerSlot[old + 10];
        for (unsigned long i = 1; i < old; ++i) grown[i] = timerTable.slots[i];
        delete[] timerTable.slots;
        timerTable.slots = grown;
        timerTable.length = old + 10;
        slot_ = old == 0 ? 1 : old;
    }
    timerTable.slots[slot_].refCount = 1;
}

KOHTimer::~KOHTimer() {
    stop();
    KOHMutexLock guard(*timerTableResource);
    --timerTable.slots[slot_].refCount;
}

void KOHTimer::start(KOHTimerFunction* function) {
    KOHMutexLock guard(*timerTableResource);
    TimerSlot& s = timerTable.slots[slot_];
    if (s.function) throw KOHError::kTimerStarted;
    s.function = function;
    s.timerId = platform::setThreadTimer(static_cast<unsigned>(s.interval), timerProc);
}

void KOHTimer::start(KOHTimerFunction* function, unsigned long interval) {
    setInterval(interval);
    start(function);
}

void KOHTimer::stop() {
    KOHMutexLock guard(*timerTableResource);
    TimerSlot& s = timerTable.slots[slot_];
    if (!s.function) return;
    platform::killThreadTimer(s.timerId);
    s.timerId = 0;
    s.function = nullptr;
}

void KOHTimer::setInterval(unsigned long interval) {
    KOHTimerFunction* restart = nullptr;
    {
        KOHMutexLock guard(*timerTableResource);
        TimerSlot& s = timerTable.slots[slot_];
        if (s.interval == interval) return;
        s.interval = interval;
        restart = s.function;
    }
    if (restart) {
        stop();
        start(restart);
    }
}

int KOHTimer::isStarted() const {
    KOHMutexLock guard(*timerTableResource);
    return timerTable.slots[slot_].function != nullptr;
}

unsigned long KOHTimer::interval() const {
    KOHMutexLock guard(*timerTableResource);
    return timerTable.slots[slot_].interval;
}

RString KOHTimer::shortText() const { return RString("KOHTimer(") + RString(id()) + ")"; }

RString KOHTimer::detailText() const {
    RString text = RString("KOHTimer: id = ") + RString(id()) + ", interval = " + RString(interval());
    if (isStarted()) text += ", timer started";
    return text;
}
