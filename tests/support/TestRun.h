// A kohcfg run for the tests of the data layer and of the tool's parts: its
// messages (the built-in texts: no catalog is found), interrupts and
// publication, as the tool object owns them.
#ifndef KOH_TESTS_SUPPORT_TESTRUN_H
#define KOH_TESTS_SUPPORT_TESTRUN_H

#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Interrupt.h"
#include "helpdata/publish/Publication.h"

struct TestRun {
    TestRun() { messages.setCatalogDirectory("/nonexistent"); }
    Messages messages;
    Interrupts interrupts;
    Publication publication{messages, interrupts};
};

#endif
