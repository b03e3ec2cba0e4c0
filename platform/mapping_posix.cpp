// Reads of mapped bytes that survive the file shrinking under them: the
// system's SIGBUS for a byte that is gone leaves the read by a jump.
#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <mutex>

#include "platform/file.h"

namespace platform {

namespace {

struct MappedRead {
    sigjmp_buf jump;
    const unsigned char* begin;
    const unsigned char* end;
    MappedRead* outer;
};

thread_local MappedRead* activeRead = nullptr;
struct sigaction previousAction;

extern "C" void onBusError(int signal, siginfo_t* info, void* context) {
    MappedRead* read = activeRead;
    const unsigned char* at = static_cast<const unsigned char*>(info->si_addr);
    if (read && at >= read->begin && at < read->end) {
        activeRead = read->outer;
        siglongjmp(read->jump, 1);
    }
    // Not a read of ours: the fault comes again, to the handling there was.
    (void)signal;
    (void)context;
    sigaction(SIGBUS, &previousAction, nullptr);
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = onBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGBUS, &action, &previousAction);
    });
}

}  // namespace

bool readMapped(const Mapping& mapping, void (*read)(void* context), void* context) {
    installHandler();
    MappedRead guard;
    guard.begin = mapping.data();
    guard.end = mapping.data() + mapping.size();
    guard.outer = activeRead;
    // The jump out of the handler puts back the signal mask saved here, in
    // which SIGBUS is not blocked.
    if (sigsetjmp(guard.jump, 1) != 0) return false;
    activeRead = &guard;
    read(context);
    activeRead = guard.outer;
    return true;
}

}  // namespace platform
