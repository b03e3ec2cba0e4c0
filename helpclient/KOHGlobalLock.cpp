/*
 * Enters and leaves the one critical section of the library, which the functions here reach
 * through sectionHolder.
 */
#include "helpclient/KOHGlobalLock.h"

#include "platform/immortal.h"
#include "platform/sync.h"

namespace {

// A function-local static is ready even for callers that run during static initialisation.
platform::Immortal<platform::CriticalSection>& sectionHolder() {
    static platform::Immortal<platform::CriticalSection> section;
    return section;
}

platform::CriticalSection& librarySection() { return sectionHolder().get(); }

}  // namespace

void renewLibraryLockAfterFork() { sectionHolder().renew(); }

KOHGlobalLock::KOHGlobalLock() { librarySection().enter(); }

KOHGlobalLock::~KOHGlobalLock() { librarySection().leave(); }
