// A process that takes its children from whoever started them, as hosts of
// a library do: for the tests of code that starts and waits for children.
#ifndef KOH_TESTS_SUPPORT_CHILDTAKER_H
#define KOH_TESTS_SUPPORT_CHILDTAKER_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace testsupport {

// How the process treats children it did not start itself.
enum class Host { kIgnoresSigchld, kReapsAll };

// While it lives, the process ignores SIGCHLD, or reaps every child that
// ends (waitpid(-1) from a thread of its own, as a host's handler does).
class ChildTaker {
public:
    explicit ChildTaker(Host host) : host_(host) {
        struct sigaction sa = {};
        sa.sa_handler = SIG_IGN;
        if (host == Host::kIgnoresSigchld) {
            sigaction(SIGCHLD, &sa, &old_);
        } else {
            reaper_ = std::thread([this] {
                while (!stop_)
                    if (waitpid(-1, nullptr, WNOHANG) <= 0) usleep(1000);
            });
        }
    }
    ~ChildTaker() {
        if (host_ == Host::kIgnoresSigchld) sigaction(SIGCHLD, &old_, nullptr);
        stop_ = true;
        if (reaper_.joinable()) reaper_.join();
    }
    ChildTaker(const ChildTaker&) = delete;
    ChildTaker& operator=(const ChildTaker&) = delete;

private:
    Host host_;
    struct sigaction old_ = {};
    std::atomic<bool> stop_{false};
    std::thread reaper_;
};

}  // namespace testsupport

#endif
