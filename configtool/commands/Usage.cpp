#include "configtool/commands/Usage.h"

#include <cstdio>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "helpdata/Messages.h"
#include "helpdata/NameHash.h"

namespace {

ToolMessage usageMessage(ToolMessage number, int rewrite) {
    return catalogMessage(number, builtinText(kToolMessageSet, number, MessageLevel::kUsage), nullptr, nullptr,
                          nullptr, rewrite);
}

}  // namespace

int printUsage(ConfigTool& tool, int error) {
    if (messageSettings().quietLevel > 0 && error == 0) return 1;
    usageMessage(error == 0 ? kMsgToolTitle : kMsgCommandError, tool.ostraMode);
    const CommandDef* def = findCommand(tool.command);
    return usageMessage(def ? def->usageMessage : kMsgToolUsage, tool.ostraMode);
}

int cmdHelp(ConfigTool& tool) {
    messageSettings().quietLevel = 0;
    messageSettings().logFileName = nullptr;
    if (tool.wordCount() < 2) {
        usageMessage(kMsgToolUsage, 0);
        return kExitOk;
    }
    tool.command = lookupCommand(tool.words[1].c_str());
    printUsage(tool, 0);
    return kExitOk;
}

int cmdHash(ConfigTool& tool) {
    if (tool.wordCount() <= 1 && tool.product.length() == 0) {
        printUsage(tool, 0);
        return kExitOk;
    }
    if (tool.wordCount() >= 2) tool.product = tool.words[1].c_str();
    int hash = nameHash(tool.product.text());
    errorMessage(kMsgHashValue, RString(hash).text());
    return hash;
}

int cmdVersion(ConfigTool&) {
    std::printf("kohcfg: %d.%d.%d.%d\n", 1, 2, 2, 1);
    std::fflush(stdout);
    return kExitOk;
}
