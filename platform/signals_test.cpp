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

TEST(Signals, NamesAndNumbers) {
    struct {
        const char* name;
        int number;
    } cases[] = {{"TERM", SIGTERM}, {"SIGINT", SIGINT}, {"HUP", SIGHUP}, {"KILL", SIGKILL},
                 {"15", 15},        {"", 0},           {"QUIT", 0},     {"99", 0}};
    for (const auto& c : cases) EXPECT_EQ(signalNumber(c.name), c.number) << c.name;
    EXPECT_STREQ(signalName(SIGTERM), "SIGTERM");
    EXPECT_STREQ(signalName(SIGHUP), "SIGHUP");
    EXPECT_STREQ(signalName(SIGUSR1), ("signal " + std::to_string(SIGUSR1)).c_str());
}

}  // namespace
