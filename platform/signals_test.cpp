#include "platform/signals.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace platform::signals;

TEST(Signals, AnInterruptIsOnlyNotedAndTheFirstOneCounts) {
    installInterruptHandlers();
    clearInterrupt();
    EXPECT_EQ(interruptSignal(), 0);
    raiseSignal(SIGTERM);  // noted: the process goes on
    raiseSignal(SIGINT);
    EXPECT_EQ(interruptSignal(), SIGTERM);
    clearInterrupt();
    raiseSignal(SIGHUP);
    EXPECT_EQ(interruptSignal(), SIGHUP);
    clearInterrupt();
}

// As under nohup or a service manager that ignores them: an ignored signal
// keeps its disposition, so it neither ends the process nor is noted.
TEST(Signals, ASignalTheProgramIgnoresStaysIgnored) {
    for (int s : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction ignore {
        }, now{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(s, &ignore, nullptr), 0);
        installInterruptHandlers();
        clearInterrupt();
        raiseSignal(s);
        EXPECT_EQ(interruptSignal(), 0) << signalName(s);
        ASSERT_EQ(sigaction(s, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << signalName(s);
        // Back to the default action, it is noted again.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ASSERT_EQ(sigaction(s, &dfl, nullptr), 0);
        installInterruptHandlers();
        raiseSignal(s);
        EXPECT_EQ(interruptSignal(), s) << signalName(s);
        clearInterrupt();
    }
}

TEST(Signals, NamesAndNumbers) {
    struct {
        const char* name;
        int number;
    } cases[] = {{"TERM", SIGTERM}, {"SIGINT", SIGINT}, {"HUP", SIGHUP}, {"KILL", SIGKILL}, {"15", 15},
                 {"", 0},           {"QUIT", 0},        {"99", 0}};
    for (const auto& c : cases) EXPECT_EQ(signalNumber(c.name), c.number) << c.name;
    EXPECT_STREQ(signalName(SIGTERM), "SIGTERM");
    EXPECT_STREQ(signalName(SIGHUP), "SIGHUP");
    EXPECT_STREQ(signalName(SIGUSR1), ("signal " + std::to_string(SIGUSR1)).c_str());
}

}  // namespace
