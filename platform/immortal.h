// An object in static storage that is built at its first use and never
// destroyed: no destructor is registered, so it neither runs at exit while
// other threads may still use the object nor keeps a shared library that
// holds it from being unloaded. Meant for objects that own nothing on the
// heap once their users are gone (locks, empty tables).
//
//   Kernel& kernel() { static Immortal<Kernel> k; return k.get(); }
#ifndef KOH_PLATFORM_IMMORTAL_H
#define KOH_PLATFORM_IMMORTAL_H

#include <new>
#include <utility>

namespace platform {

template <typename T>
class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

    // In the child of a fork: a new object in place of the old one, which a
    // thread that the child does not have may have been changing (or
    // holding locked); the old one is abandoned, never destroyed.
    void renew() { new (storage_) T(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform

#endif
