#include "configtool/run/Backout.h"

#include <cstdio>
#include <exception>
#include <string>

#include "configtool/run/CommandRunner.h"
#include "configtool/run/SearchCommands.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "platform/file.h"
#include "platform/signals.h"

void recordRegisteredIndex(ToolRun& run, const char* name) {
    if (!name || !*name) return;
    run.registeredIndexes.emplace_back(name);
}

void backOutFiles(ToolRun& run) {
    const StringList& files = run.publication.createdFiles();
    for (int i = 0; i < files.count(); ++i) {
        run.messages.warning(kMsgBackingOutFile, files.item(i));
        run.publication.backOutFile(files.item(i));
    }
    // What is left: copies, temporaries, replaced files of other names.
    run.publication.rollBack();
}

void backOutDirectories(ToolRun& run) {
    // A directory made inside another made one goes first.
    const StringList& directories = run.publication.createdDirectories();
    for (int i = directories.count() - 1; i >= 0; --i) {
        run.messages.warning(kMsgBackingOutDirectory, directories.item(i));
        run.publication.backOutDirectory(directories.item(i));
    }
}

void backOutIndexes(ToolRun& run) {
    const SearchCommandSet& commands = searchCommands(isDoubleByteLanguage(run.language));
    runLogged(run, commands.start);
    for (const std::string& name : run.registeredIndexes) {
        run.messages.warning(kMsgBackingOutIndex, name.c_str());
        runLogged(run, RString(commands.remove) + name.c_str());
    }
}

namespace {
// The walks between the two frame messages; nothing stops them half way.
ExitStatus backOut(ToolRun& run, ToolMessage message, const char* text, const char* more = nullptr) {
    run.interrupts.disarm();
    run.messages.error(message, text, more);
    // A disk that takes nothing more is said once when there is nothing to
    // name between the frame's two lines.
    bool disk = message == kMsgDiskFull || message == kMsgReadOnlyFileSystem;
    bool named = !disk || run.publication.createdFiles().count() > 0 ||
                 run.publication.createdDirectories().count() > 0 || !run.registeredIndexes.empty();
    backOutFiles(run);
    backOutDirectories(run);
    backOutIndexes(run);
    if (named) run.messages.error(message, text, more);
    run.publication.end();
    return kExitFailed;
}
}  // namespace

ExitStatus backOutAfterFailedWrite(const IOException& e, ToolRun& run) {
    if (auto* clash = dynamic_cast<const InsertionError*>(&e)) {
        std::fflush(stdout);
        printInsertionErrorPage(clash->newText().c_str(), clash->recordedText().c_str());
    }
    std::string shown = shownPath(e.name() ? e.name() : "");
    // A file the system refused to put in place (an immutable one, a
    // refused access) is named with the system's reason; a disk that takes
    // nothing more keeps message 80.
    const platform::SystemError& why = e.reason();
    bool refused = dynamic_cast<const NotPutInPlace*>(&e) != nullptr && why.failed() && why.code != 0 &&
                   why.refusal() == platform::WriteRefusal::kNone;
    if (e.message() == 0 && refused) return backOut(run, kMsgChangeRefused, shown.c_str(), why.text().c_str());
    ToolMessage message = e.message() ? static_cast<ToolMessage>(e.message()) : kMsgWriteFailed;
    return backOut(run, message, shown.c_str());
}

ExitStatus backOutAfterInterrupt(int signal, ToolRun& run) {
    return backOut(run, kMsgRunInterrupted, platform::signals::signalName(signal));
}

ExitStatus backOutAfterUnexpected(const char* what, ToolRun& run) {
    // Printed as it is, whatever the quiet level: no catalog text is at
    // stake and the back-out that follows may itself fail.
    std::fputs("Unidentified exception caught\n", stdout);
    std::fflush(stdout);
    return backOut(run, kMsgRunFailedUnexpectedly, what);
}

ExitStatus runBackedOut(ToolRun& run, const char* configPath, const std::function<ExitStatus()>& command) {
    try {
        // A run that was killed is taken back before anything else; one
        // whose files could not all be removed stops the command.
        run.publication.recover(configPath);
        if (run.publication.leftBehind()) return kExitFailed;
        ExitStatus status = command();
        // What the command changed goes into place only when it succeeded.
        if (status == kExitOk) run.publish();
        else run.publication.discard();
        run.publication.end();
        // A copy or temporary it could not remove fails it (named already).
        if (status == kExitOk && run.publication.leftBehind()) return kExitFailed;
        return status;
    } catch (const IOException& e) {
        return backOutAfterFailedWrite(e, run);
    } catch (const Interrupted& i) {
        return backOutAfterInterrupt(i.signal(), run);
    } catch (const std::exception& e) {
        return backOutAfterUnexpected(e.what(), run);
    } catch (...) {
        return backOutAfterUnexpected("an exception of no known kind", run);
    }
}
