// The library lock: one process-wide critical section, made at its first
// use and never destroyed. Constructing a KOHGlobalLock enters it,
// destroying it leaves it; a thread may nest it.
#ifndef KOH_HELPCLIENT_KOHGLOBALLOCK_H
#define KOH_HELPCLIENT_KOHGLOBALLOCK_H

class KOHGlobalLock {
public:
    KOHGlobalLock();
    ~KOHGlobalLock();
    KOHGlobalLock(const KOHGlobalLock&) = delete;
    KOHGlobalLock& operator=(const KOHGlobalLock&) = delete;
};

// In the child of a fork: a new library lock (a thread the child does not
// have may have held the old one).
void renewLibraryLockAfterFork();

#endif
