// A shared value replaced as a whole: a reader keeps the value it took for
// as long as it needs it, whatever replaces it meanwhile. The slot has a
// lock of its own (std::atomic_load of a shared_ptr takes one of the C++
// library's, which the child of a host's fork could never take back), and
// a replaced value is freed outside it.
#ifndef KOH_HELPCLIENT_SHAREDSLOT_H
#define KOH_HELPCLIENT_SHAREDSLOT_H

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class SharedSlot {
public:
    SharedSlot() = default;
    explicit SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> load() const {
        std::lock_guard<std::mutex> held(lock_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        {
            std::lock_guard<std::mutex> held(lock_);
            value_.swap(value);
        }
        // value, the old one, goes here.
    }
    void reset() { store(nullptr); }

    // Around a fork of the host (LibraryLoad.cpp).
    void holdForFork() { lock_.lock(); }
    void releaseAfterFork() { lock_.unlock(); }

private:
    mutable std::mutex lock_;
    std::shared_ptr<T> value_;
};

#endif
