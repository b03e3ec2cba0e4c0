// Mappings of files that survive the file shrinking under them. The
// system's SIGBUS for a mapped byte that is gone is handled here: the page
// is replaced by one of zeros, the mapping is marked lost, and the read
// goes on. Any other SIGBUS goes to the handling there was.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/file.h"

namespace platform {

namespace {

// The mappings alive, where the handler finds them without a lock. A slot
// is taken (used), then filled, then published (begin set); it is
// withdrawn (begin cleared) before its bytes are unmapped.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
uintptr_t pageSize = 4096;
struct sigaction previousAction;

extern "C" void onBusError(int signal, siginfo_t* info, void* context) {
    (void)signal;
    (void)context;
    uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_relaxed)) continue;
        // The page of zeros takes the place of the page gone (an mmap is a
        // plain call of the system, safe here); the read is made again.
        void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        slot.lost.store(true, std::memory_order_relaxed);
        return;
    }
    // Not a mapping of ours: the fault comes again, to the handling there was.
    sigaction(SIGBUS, &previousAction, nullptr);
}

void installHandler() {
    static const bool installed = [] {
        pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = onBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        return sigaction(SIGBUS, &action, &previousAction) == 0;
    }();
    (void)installed;
}

}  // namespace

Mapping Mapping::ofDescriptor(int fd, int64_t offset, size_t bytes) {
    Mapping mapping;
    installHandler();
    int slot = 0;
    for (; slot < kSlots; ++slot) {
        bool free = false;
        if (slots[slot].used.compare_exchange_strong(free, true)) break;
    }
    // Every slot taken: no mapping, the bytes are read instead.
    if (slot == kSlots) return mapping;
    int64_t start = offset - offset % static_cast<int64_t>(pageSize);
    size_t length = static_cast<size_t>(offset - start) + bytes;
    // The file's own descriptor, kept to tell whether it shrank.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* base = own < 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        if (own >= 0) ::close(own);
        slots[slot].used.store(false);
        return mapping;
    }
    slots[slot].end.store(reinterpret_cast<uintptr_t>(base) + length, std::memory_order_relaxed);
    slots[slot].lost.store(false, std::memory_order_relaxed);
    slots[slot].begin.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
    mapping.base_ = base;
    mapping.length_ = length;
    mapping.skip_ = static_cast<size_t>(offset - start);
    mapping.slot_ = slot;
    mapping.fd_ = own;
    mapping.end_ = offset + static_cast<int64_t>(bytes);
    return mapping;
}

void Mapping::release() {
    if (!base_) return;
    slots[slot_].begin.store(0, std::memory_order_release);
    ::munmap(base_, length_);
    ::close(fd_);
    slots[slot_].used.store(false);
    base_ = nullptr;
    slot_ = -1;
    fd_ = -1;
}

Mapping::~Mapping() { release(); }

Mapping::Mapping(Mapping&& other) noexcept { *this = std::move(other); }

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        length_ = other.length_;
        skip_ = other.skip_;
        slot_ = std::exchange(other.slot_, -1);
        fd_ = std::exchange(other.fd_, -1);
        end_ = other.end_;
    }
    return *this;
}

// A file that shrank inside a page gives 0 past its end without a fault:
// its length tells.
bool Mapping::lost() const {
    if (!base_) return false;
    if (slots[slot_].lost.load(std::memory_order_relaxed)) return true;
    struct stat status;
    return ::fstat(fd_, &status) != 0 || status.st_size < end_;
}

// Only a hint: a system without huge pages refuses it, and the pages come
// as they would have.
void Mapping::preferHugePages() const {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (base_ && length_ >= kHugePage) (void)::madvise(base_, length_, MADV_HUGEPAGE);
}

}  // namespace platform
