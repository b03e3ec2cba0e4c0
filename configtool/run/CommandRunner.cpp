#include "configtool/run/CommandRunner.h"

#include "configtool/run/ToolSettings.h"
#include "helpdata/publish/Interrupt.h"
#include "helpdata/messages/Messages.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace {

// How often a wait for a child looks whether the run was interrupted.
constexpr long kInterruptSliceMs = 100;

// Waits for the child to end. An interrupt of the run ends the child (it
// must not keep the run waiting) and raises Interrupted.
platform::Process::WaitResult waitForChild(platform::Process& child) {
    while (true) {
        platform::Process::WaitResult r = child.wait(kInterruptSliceMs);
        if (r != platform::Process::kTimeout) return r;
        if (pendingInterrupt()) {
            child.terminate();
            child.wait();
            checkInterrupt();
        }
    }
}

}  // namespace

std::string buildEnvironment(const ToolSettings& tool) {
    std::string block = platform::environmentBlock();
    // Only whether the variable is there counts, never its value.
    if (platform::getEnvironment("SXRINSTSRV")) return block;
    block.pop_back();  // the closing empty string
    block += "SXRINSTSRV=";
    block += tool.fromDirectory.text();
    block += '\0';
    block += '\0';
    return block;
}

bool runCommand(const ToolSettings& tool, const RString& command, int& exitCode, bool attached,
                const RString& outputFile) {
    appendToLog(("Trying command:[" + command + "]\n").text());
    std::string environment = buildEnvironment(tool);
    exitCode = 0;
    platform::ProcessOptions options;
    options.workingDirectory = tool.fromDirectory.text();
    options.environment = environment.data();
    options.detached = !attached;
    options.outputFile = outputFile.text();
    platform::Process child;
    bool started = child.start(command.text(), options);
    if (!started && child.startError() == platform::Process::kOutputFile) {
        // An output file that cannot be made leaves the tool's own output.
        options.outputFile = nullptr;
        started = child.start(command.text(), options);
    }
    if (!started) return false;
    if (waitForChild(child) != platform::Process::kSignalled) return false;
    int code;
    if (!child.exitCode(code)) return false;
    exitCode = code;
    return true;
}

namespace {
int logResult(int code) {
    appendToLog(("Rc was " + RString(code) + "\n").text());
    return code;
}
}  // namespace

int runLogged(const ToolSettings& tool, const RString& command) {
    int code;
    runCommand(tool, command, code, false);
    return logResult(code);
}

int runToFile(const ToolSettings& tool, const RString& command, const RString& outputFile) {
    int code;
    runCommand(tool, command, code, true, outputFile);
    return logResult(code);
}

RString quoteArgument(const RString& text, bool quote) { return quote ? "\"" + text + "\"" : text; }
