// ToolRun: the run of one kohcfg command, the one object every part of the
// command is handed. It owns the run's settings (the command line, and what
// the run keeps for all its units), its messages and catalog, its
// interrupts, and its one writer: the Publication, which stages, journals,
// publishes and takes back every file the run changes. The tool object
// (commands/ConfigTool.h) is the run.
#ifndef KOH_CONFIGTOOL_RUN_TOOLRUN_H
#define KOH_CONFIGTOOL_RUN_TOOLRUN_H

#include "configtool/run/ToolSettings.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Interrupt.h"
#include "helpdata/publish/Publication.h"

class ToolRun : public ToolSettings {
public:
    ToolRun() = default;
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // The run succeeded: its changes go into place, and once they are, no
    // signal interrupts it (what is left runs to its end).
    void publish() {
        if (publication.publish()) interrupts.disarm();
    }

    Messages messages;
    Interrupts interrupts;
    Publication publication{messages, interrupts};
};

#endif
