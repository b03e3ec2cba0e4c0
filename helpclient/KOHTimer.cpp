/*
 * Gives each timer object a slot in a shared table and routes system timer ticks to the callback
 * stored there. An object keeps only its slot index, so the table may grow and move its entries
 * while timers exist. Starting stores the callback and the system timer id, stopping clears both,
 * and one common procedure looks that id up on a tick.
 */
#include "helpclient/KOHTimer.h"

#include "helpclient/NoThrow.h"
#include "platform/message.h"

namespace {

// The table grows by this many slots; timer ids stay below kIdLimit.
constexpr unsigned long kTableGrowth = 10;
constexpr unsigned long kIdLimit = 0x7fff;

// The common timer procedure: finds the slot of the system timer and calls
// its function outside the table lock.
void timerProc(unsigned long systemTimerId) {
    TimerTable& table = libraryTimerTable();
    KOHTimerFunction* function = nullptr;
    unsigned long timerId = 0;
    {
        KOHMutexLock guard(table.resource);
        for (unsigned long i = 1; i < table.length(); ++i) {
            TimerSlot& s = table.slots[i];
            if (s.timerId == systemTimerId && s.function) {
                function = s.function;
                timerId = i + KOHTimer::kIdBase;
                break;
            }
        }
    }
    // The lock is released by now, so the callback can itself start, stop or create timers. A tick
    // that matches no started slot is dropped.
    if (function) function->fire(timerId);
}

}  // namespace

KOHTimerFunction::~KOHTimerFunction() = default;

KOHTimer::KOHTimer() : KOHTimer(libraryTimerTable()) {}

KOHTimer::KOHTimer(TimerTable& table) : table_(table), slot_(0) {
    KOHMutexLock guard(table_.resource);
    for (unsigned long i = 1; i < table_.length(); ++i) {
        if (table_.slots[i].refCount == 0 && !table_.slots[i].function) {
            slot_ = i;
            break;
        }
    }
    if (slot_ == 0) {
        unsigned long old = table_.length();
        // With growth 10 and base 1000, a table of 31750 slots may still grow to 31760, for ids up
        // to 32759; the next growth throws before anything changes.
        if (old + kTableGrowth + kIdBase >= kIdLimit) throw KOHException(KOHError::kTimerTableFull);
        table_.slots.resize(old + kTableGrowth);
        // Takes the first new slot: 1 in an empty table, otherwise the old length, so growing from
        // 10 slots gives id 1010.
        slot_ = old == 0 ? 1 : old;
    }
    table_.slots[slot_].refCount = 1;
}

KOHTimer::~KOHTimer() {
    quietly([this] {
        stop();
        KOHMutexLock guard(table_.resource);
        --table_.slots[slot_].refCount;
    });
}

void KOHTimer::start(KOHTimerFunction* function) {
    KOHMutexLock guard(table_.resource);
    TimerSlot& s = table_.slots[slot_];
    if (s.function) throw KOHException(KOHError::kTimerStarted);
    s.function = function;
    s.timerId = platform::setThreadTimer(static_cast<unsigned>(s.interval), timerProc);
}

void KOHTimer::start(KOHTimerFunction* function, unsigned long interval) {
    setInterval(interval);
    start(function);
}

void KOHTimer::stop() {
    KOHMutexLock guard(table_.resource);
    TimerSlot& s = table_.slots[slot_];
    if (!s.function) return;
    platform::killThreadTimer(s.timerId);
    s.timerId = 0;
    s.function = nullptr;
}

void KOHTimer::setInterval(unsigned long interval) {
    KOHTimerFunction* restart = nullptr;
    {
        KOHMutexLock guard(table_.resource);
        TimerSlot& s = table_.slots[slot_];
        if (s.interval == interval) return;
        s.interval = interval;
        restart = s.function;
    }
    // A running system timer was set with the old interval, so it is set anew with the same
    // callback. Stop comes first because start throws while the slot holds a function.
    if (restart) {
        stop();
        start(restart);
    }
}

bool KOHTimer::isStarted() const {
    KOHMutexLock guard(table_.resource);
    return table_.slots[slot_].function != nullptr;
}

unsigned long KOHTimer::interval() const {
    KOHMutexLock guard(table_.resource);
    return table_.slots[slot_].interval;
}

RString KOHTimer::shortText() const { return RString("KOHTimer(") + RString(id()) + ")"; }

RString KOHTimer::detailText() const {
    RString text = RString("KOHTimer: id = ") + RString(id()) + ", interval = " + RString(interval());
    if (isStarted()) text += ", timer started";
    return text;
}
