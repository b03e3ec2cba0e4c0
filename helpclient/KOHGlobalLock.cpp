#include "helpclient/KOHGlobalLock.h"

#include "platform/immortal.h"
#include "platform/sync.h"

namespace {

platform::CriticalSection& librarySection() {
    static platform::Immortal<platform::CriticalSection> section;
    return section.get();
}

}  // namespace

KOHGlobalLock::KOHGlobalLock() { librarySection().enter(); }

KOHGlobalLock::~KOHGlobalLock() { librarySection().leave(); }
