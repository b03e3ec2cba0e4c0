#include "configtool/commands/Usage.h"

#include <cstdio>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/NameHash.h"

namespace {

ToolMessage usageMessage(ToolMessage number, bool rewrite) {
    return catalogMessage(number, builtinText(kToolMessageSet, number, MessageLevel::kUsage), nullptr, nullptr,
                          nullptr, rewrite);
}

}  // namespace

ExitStatus printUsage(ConfigTool& tool, bool error) {
    if (messageSettings().quietLevel > 0 && !error) return kExitUsageNotPrinted;
    usageMessage(error ? kMsgCommandError : kMsgToolTitle, tool.ostraMode);
    const CommandDef* def = findCommand(tool.command);
    return usageStatus(usageMessage(def ? def->usageMessage : kMsgToolUsage, tool.ostraMode));
}

ExitStatus cmdHelp(ConfigTool& tool) {
    messageSettings().quietLevel = 0;
    messageSettings().logFileName = nullptr;
    if (tool.wordCount() < 2) {
        usageMessage(kMsgToolUsage, 0);
        return kExitOk;
    }
    tool.command = lookupCommand(tool.words[1].c_str());
    printUsage(tool, false);
    return kExitOk;
}

ExitStatus cmdHash(ConfigTool& tool) {
    if (tool.wordCount() <= 1 && tool.product.length() == 0) {
        printUsage(tool, false);
        return kExitOk;
    }
    if (tool.wordCount() >= 2) tool.product = tool.words[1].c_str();
    int hash = nameHash(tool.product.text());
    errorMessage(kMsgHashValue, RString(hash).text());
    return hashStatus(hash);
}

ExitStatus cmdVersion(ConfigTool&) {
    std::printf("kohcfg: %d.%d.%d.%d\n", 1, 2, 2, 1);
    std::fflush(stdout);
    return kExitOk;
}
