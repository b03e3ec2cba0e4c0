#include "configtool/run/Backout.h"

#include <cstring>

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

char** registeredIndexes = nullptr;

namespace {

constexpr int kFirstIndexSlots = 500;
int indexSlots = 0;
int indexCount = 0;

void dropRegisteredIndexes() {
    for (int i = 0; i < indexCount; ++i) delete[] registeredIndexes[i];
    delete[] registeredIndexes;
    registeredIndexes = nullptr;
    indexSlots = indexCount = 0;
}

}  // namespace

void prepareBackout() {
    resetBackoutLists();
    dropRegisteredIndexes();
    registeredIndexes = new char*[kFirstIndexSlots]();
    indexSlots = kFirstIndexSlots;
}

void recordRegisteredIndex(const char* name) {
    if (!registeredIndexes || !name || !*name) return;
    // The list stays ended by a NULL slot: grow before the last one is taken.
    if (indexCount + 1 >= indexSlots) {
        char** bigger = new char*[indexSlots * 2]();
        std::memcpy(bigger, registeredIndexes, sizeof(char*) * indexCount);
        delete[] registeredIndexes;
        registeredIndexes = bigger;
        indexSlots *= 2;
    }
    size_t n = std::strlen(name) + 1;
    registeredIndexes[indexCount] = new char[n];
    std::memcpy(registeredIndexes[indexCount], name, n);
    ++indexCount;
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
    if (!registeredIndexes) return;
    const SearchCommandSet& commands = searchCommands(isDoubleByteLanguage(tool.language));
    runLogged(commands.start);
    for (char** name = registeredIndexes; *name; ++name) {
        warningMessage(kMsgBackingOutIndex, *name);
        runLogged(RString(commands.remove) + *name);
    }
}

namespace {
// The walks between the two frame messages; nothing stops them half way.
int backOut(ToolMessage message, const char* text, const ToolSettings* tool) {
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

int backOutAfterFailedWrite(const IOException& e, const ToolSettings* tool) {
    return backOut(kMsgWriteFailed, e.name() ? e.name() : "", tool);
}

int backOutAfterInterrupt(int signal, const ToolSettings* tool) {
    return backOut(kMsgRunInterrupted, platform::signals::signalName(signal), tool);
}
