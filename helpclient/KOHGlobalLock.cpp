#include "helpclient/KOHGlobalLock.h"

#include "platform/sync.h"

namespace {

platform::CriticalSection& librarySection() {
    static platform::CriticalSection* section = new platform::CriticalSection;
    return *section;
}

}  // namespace

KOHGlobalLock::KOHGlobalLock() { librarySection().enter(); }

KOHGlobalLock::~KOHGlobalLock() { librarySection().leave(); }
