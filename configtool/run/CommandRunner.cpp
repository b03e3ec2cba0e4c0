#include "configtool/run/CommandRunner.h"

#include "configtool/run/ToolRun.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace {

// How often a wait for a child looks whether the run was interrupted.
constexpr long kInterruptSliceMs = 100;

// Waits for the child to end. An interrupt of the run ends the child (it
// must not keep the run waiting) and raises Interrupted.
platform::Process::WaitResult waitForChild(const Interrupts& interrupts, platform::Process& child) {
    while (true) {
        platform::Process::WaitResult r = child.wait(kInterruptSliceMs);
        if (r != platform::Process::kTimeout) return r;
        if (interrupts.pending()) {
            child.terminate();
            child.wait();
            interrupts.check();
        }
    }
}

}  // namespace

std::string buildEnvironment(const ToolRun& tool) {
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

bool runCommand(const ToolRun& tool, const RString& command, int& exitCode, bool attached, const RString& outputFile) {
    tool.messages.appendToLog(("Trying command:[" + command + "]\n").text());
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
    if (waitForChild(tool.interrupts, child) != platform::Process::kSignalled) return false;
    int code;
    if (!child.exitCode(code)) return false;
    exitCode = code;
    return true;
}

namespace {
int logResult(const ToolRun& tool, int code) {
    tool.messages.appendToLog(("Rc was " + RString(code) + "\n").text());
    return code;
}
}  // namespace

int runLogged(const ToolRun& tool, const RString& command) {
    int code;
    runCommand(tool, command, code, false);
    return logResult(tool, code);
}

int runToFile(const ToolRun& tool, const RString& command, const RString& outputFile) {
    int code;
    runCommand(tool, command, code, true, outputFile);
    return logResult(tool, code);
}

RString quoteArgument(const RString& text, bool quote) { return quote ? "\"" + text + "\"" : text; }
