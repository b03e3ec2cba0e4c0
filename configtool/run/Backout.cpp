#include "configtool/run/Backout.h"

#include <string>

#include "configtool/run/CommandRunner.h"
#include "configtool/run/ExitStatus.h"
#include "configtool/run/SearchCommands.h"
#include "configtool/run/ToolSettings.h"
#include "helpdata/BackoutLists.h"
#include "helpdata/FileUtil.h"
#include "helpdata/IOException.h"
#include "helpdata/Interrupt.h"
#include "helpdata/Messages.h"
#include "helpdata/Publication.h"
#include "platform/file.h"
#include "platform/signals.h"

void prepareBackout() { resetBackoutLists(); }

void recordRegisteredIndex(ToolSettings& tool, const char* name) {
    if (!name || !*name) return;
    tool.registeredIndexes.emplace_back(name);
}

void backOutFiles() {
    StringList& files = createdFiles();
    for (int i = 0; i < files.count(); ++i) {
        warningMessage(kMsgBackingOutFile, files.item(i));
        backOutFile(files.item(i));
    }
    // What is left: copies, temporaries, replaced files of other names.
    rollBackRun();
}

void backOutDirectories() {
    // A directory made inside another made one goes first.
    StringList& directories = createdDirectories();
    for (int i = directories.count() - 1; i >= 0; --i) {
        warningMessage(kMsgBackingOutDirectory, directories.item(i));
        platform::removeDirectory(directories.item(i));
    }
}

void backOutIndexes(const ToolSettings& tool) {
    const SearchCommandSet& commands = searchCommands(isDoubleByteLanguage(tool.language));
    runLogged(tool, commands.start);
    for (const std::string& name : tool.registeredIndexes) {
        warningMessage(kMsgBackingOutIndex, name.c_str());
        runLogged(tool, RString(commands.remove) + name.c_str());
    }
}

namespace {
// The walks between the two frame messages; nothing stops them half way.
ExitStatus backOut(ToolMessage message, const char* text, const ToolSettings* tool) {
    disarmInterrupts();
    errorMessage(message, text);
    backOutFiles();
    backOutDirectories();
    if (tool) backOutIndexes(*tool);
    errorMessage(message, text);
    endRun();
    return kExitFailed;
}
}  // namespace

ExitStatus backOutAfterFailedWrite(const IOException& e, const ToolSettings* tool) {
    ToolMessage message = e.message() ? static_cast<ToolMessage>(e.message()) : kMsgWriteFailed;
    return backOut(message, e.name() ? e.name() : "", tool);
}

ExitStatus backOutAfterInterrupt(int signal, const ToolSettings* tool) {
    return backOut(kMsgRunInterrupted, platform::signals::signalName(signal), tool);
}
