// The self-description of kohcfg: usage texts, help, hash and version.
#include <cstdio>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/NameHash.h"

namespace {

// Returns what catalog reports for the message, so that printUsage can turn the last one into an
// exit status.
ToolMessage usageMessage(const Messages& messages, ToolMessage number, bool rewrite) {
    return messages.catalog(number, builtinText(kToolMessageSet, number, MessageLevel::kUsage), nullptr, nullptr,
                            nullptr, rewrite);
}

}  // namespace

ExitStatus printUsage(ConfigTool& tool, bool error) {
    // Quiet mode stops only the plain call; with error set, both texts are printed.
    if (tool.messages.quiet() && !error) return kExitUsageNotPrinted;
    usageMessage(tool.messages, error ? kMsgCommandError : kMsgToolTitle, tool.ostraMode);
    const CommandDef* def = findCommand(tool.command);
    // The status comes from this second message alone; the result of the heading above is dropped.
    // A command that findCommand does not know gets the usage of the whole tool.
    return usageStatus(usageMessage(tool.messages, def ? def->usageMessage : kMsgToolUsage, tool.ostraMode));
}

ExitStatus cmdHelp(ConfigTool& tool) {
    // Quiet must go first, or the printUsage call below would return without printing.
    tool.messages.setQuiet(false);
    tool.messages.setLogFile(nullptr);
    if (tool.wordCount() < 2) {
        usageMessage(tool.messages, kMsgToolUsage, false);
        return kExitOk;
    }
    // words[1] is the topic; it replaces the current command because printUsage looks up
    // tool.command.
    tool.command = lookupCommand(tool.words[1].c_str());
    printUsage(tool, false);
    return kExitOk;
}

ExitStatus cmdHash(ConfigTool& tool) {
    if (tool.wordCount() <= 1 && tool.product.length() == 0) {
        printUsage(tool, false);
        return kExitOk;
    }
    // A word on the command line wins over a product already set.
    if (tool.wordCount() >= 2) tool.product = tool.words[1].c_str();
    int hash = nameHash(tool.product.text());
    tool.messages.error(kMsgHashValue, RString(hash).text());
    return hashStatus(hash);
}

ExitStatus cmdVersion(ConfigTool&) {
    std::printf("kohcfg: %d.%d.%d.%d\n", 1, 2, 2, 1);
    std::fflush(stdout);
    return kExitOk;
}
