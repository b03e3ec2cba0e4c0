// The exported functions: thin dispatchers onto the help manager, the
// help-id maps and server control.
#include <cstdint>
#include <memory>
#include <string>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHELP10.h"
#include "helpclient/NoThrow.h"
#include "platform/environment.h"
#include "platform/message.h"
#include "platform/process.h"
#include "platform/searchpath.h"

namespace {

// A membership check that does not end within this bound is ended and
// answered "not found".
constexpr long kCheckLimitMs = 30000;
// The HELP_EXE program tells by this exit code that the member is there; any other code counts as
// "not found".
constexpr int kMemberExitCode = 213;

// The HtmlHelp commands as the request line names them.
struct CommandName {
    unsigned long command;
    const char* text;
};
// Each text brings its own ", " on both sides, because dispatch joins data, text and number with
// nothing between them.
constexpr CommandName kCommandNames[] = {
    {HTML_HELP_QUIT, ", HTML_HELP_QUIT, "},         {HTML_HELP_CONTENTS, ", HTML_HELP_CONTENTS, "},
    {HTML_HELP_INDEX, ", HTML_HELP_INDEX, "},       {HTML_HELP_CONTEXT, ", HTML_HELP_CONTEXT, "},
    {HTML_HELP_URL, ", HTML_HELP_URL, "},           {HTML_HELP_SETTINGS, ", HTML_HELP_SETTINGS, "},
    {HTML_HELP_NOSERVER, ", HTML_HELP_NOSERVER, "}, {HTML_HELP_NOTHREAD, ", HTML_HELP_NOTHREAD, "},
    {HTML_HELP_IN_ZIP, ", HTML_HELP_IN_ZIP, "},     {HTML_HELP_STATUS, ", HTML_HELP_STATUS, "},
    {HTML_HELP_IN_FILE, ", HTML_HELP_IN_FILE, "},   {HTML_HELP_OPENINSTANCE, ", HTML_HELP_OPENINSTANCE, "},
};
constexpr char kUnknownCommandText[] = ", **UNKNOWN REQUEST**, ";

// The command's text in the request line; null for an unknown command.
const char* commandText(unsigned long command) {
    // The table holds few entries, so a plain scan does; dispatch relies on the null for a command
    // without an entry.
    for (const CommandName& c : kCommandNames)
        if (c.command == command) return c.text;
    return nullptr;
}

// callODX with the help-id map file that FindLibrary finds for library
// (null when none was found).
int lookUp(HelpIdRequest type, unsigned long id, char* library, char* alphaId) {
    // The path is kept in a local string because callODX takes a writable char*; it must live
    // until that call returns. An empty path becomes null, for which loadUrlFromHelp returns 0
    // without opening a file.
    std::string path = library ? FindLibrary(library).text() : "";
    return htmlHelpMgr.callODX(type, id, path.empty() ? nullptr : &path[0], alphaId, nullptr, 0);
}

// The result of a command whose action failed: 0 for the lookups, the
// table's 1 for the others.
int failureOf(unsigned long command) {
    // For these three commands 1 means "found", so a failure must not give the same answer.
    return command == HTML_HELP_CONTEXT || command == HTML_HELP_IN_ZIP || command == HTML_HELP_IN_FILE ? 0 : 1;
}

int dispatch(char* data, unsigned long command, unsigned long data2) {
    FunctionTrace trace(htmlHelpMgr.log, "HtmlHelp(char*,unsigned long,unsigned long)");
    IHtmlHelpStatics& m = htmlHelpMgr;
    // Opened first, so that the request line can go to a log it opens.
    const char* text = commandText(command);
    if (command == HTML_HELP_OPENINSTANCE) m.openInstance(data);
    else if (!text) m.initLog(FALSE);
    // Only the log narrows data2 to a signed 32-bit number: 0xFFFFFFFF is shown as -1. The switch
    // below passes the full value on, so that ids above 32 bits can still be told apart.
    m.writeLog(RString("...with parms(") + (data ? data : "<null>") + (text ? text : kUnknownCommandText) +
               RString(static_cast<int>(static_cast<uint32_t>(data2))) + ")");
    switch (command) {
    case HTML_HELP_QUIT: return m.destroyHelpInstance();
    case HTML_HELP_CONTEXT: return lookUp(kOpenHelpId, data2, data, nullptr);
    case HTML_HELP_URL: return m.loadUrlChoose(data, TRUE);
    case HTML_HELP_NOSERVER: m.initLog(TRUE); return 1;
    case HTML_HELP_NOTHREAD: m.armThreadDelay(); return 1;
    case HTML_HELP_IN_ZIP: {
        std::shared_ptr<const HelpSettings> s = m.currentSettings();
        // Any one of these settings answers 1 without starting a program. Both fields are read
        // from the one settings object that s keeps alive.
        if (s->siftDaemon == 0 || s->zippedWeb == 0 || (m.instanceValue("KOHELP").length() != 0u)) return 1;
        return checkFileInZip(data);
    }
    case HTML_HELP_STATUS: StartHelpApps(HTML_HELP_STATUS); return 1;
    case HTML_HELP_IN_FILE: return lookUp(kFindHelpId, data2, data, nullptr);
    // Commands without a case of their own, unknown ones included, end here;
    // HTML_HELP_OPENINSTANCE has done its work above.
    default: return 1;
    }
}

}  // namespace

extern "C" int HtmlHelp(char* data, unsigned long command, unsigned long data2) {
    return noThrow(htmlHelpMgr.log, failureOf(command), [&] { return dispatch(data, command, data2); });
}

extern "C" int HtmlHelpShowAlpha(char* library, char* alphaId) {
    return noThrow(htmlHelpMgr.log, 0, [&] {
        FunctionTrace trace(htmlHelpMgr.log, "HtmlHelpShowAlpha(char*,char*)");
        htmlHelpMgr.writeLog(RString("start of HtmlHelpShowAlpha(") + (library ? library : "") + ", " +
                             (alphaId ? alphaId : "") + ")");
        // The id 0 is a filler: for kOpenAlphaId the lines are matched by alphaId alone.
        return lookUp(kOpenAlphaId, 0, library, alphaId);
    });
}

RString FindLibrary(const char* name) {
    // Declared outside the action, which can only return an int; it stays empty when nothing is
    // found or the action fails before the assignment.
    RString result;
    noThrow(htmlHelpMgr.log, 0, [&] {
        FunctionTrace trace(htmlHelpMgr.log, "FindLibrary(const char*)");
        htmlHelpMgr.writeLog(RString("FindLibrary called with parm ") + (name ? name : ""));
        RString dirs = htmlHelpMgr.instanceValue("HELP");
        std::string found = platform::searchPath(dirs.length() ? dirs.text() : nullptr, name);
        if (found.empty()) {
            htmlHelpMgr.writeLog("FindLibrary found nothing");
            return 0;
        }
        htmlHelpMgr.writeLog(RString("FindLibrary found ") + found.c_str());
        result = found.c_str();
        return 1;
    });
    return result;
}

// Asks the HELP_EXE program whether a member exists, passing the question in its environment and
// reading the answer from its exit code. Returns 1 for kMemberExitCode; a null path, a missing
// setting, a failed start or a timeout gives 0.
int checkFileInZip(char* path) {
    FunctionTrace trace(htmlHelpMgr.log, "checkFileInZip(char*)");
    if (!path) return 0;
    IHtmlHelpStatics& m = htmlHelpMgr;
    RString instance = m.instanceValue("INSTALL_INSTANCE");
    if (instance.length() == 0) return 0;
    RString program = m.instanceValue("HELP_EXE");
    if (program.length() == 0) return 0;
    std::string member(path);
    // Only the last '#' and what follows it are cut: "main/a.htm#x#top" asks for "main/a.htm#x".
    size_t hash = member.rfind('#');
    if (hash != std::string::npos) member.erase(hash);
    const char* pathValue = platform::getEnvironment("PATH");
    std::string pathInfo = std::string("PATH_INFO=/kohelp/") + instance.text() + "/Check/0/" + member;
    // The block is a run of NAME=value strings, each ended by a NUL, with one more NUL to end the
    // block. The NULs are added as single characters, since one inside a literal would cut the
    // literal short.
    std::string block;
    block += std::string("PATH=") + (pathValue ? pathValue : "") + '\0';
    // The length counts the name "PATH_INFO=" too: instance P and member main/a.htm give 38.
    block += "QUERY_LENGTH=" + std::to_string(pathInfo.size()) + '\0';
    block += pathInfo + '\0';
    block += std::string("REQUEST_METHOD=GET") + '\0';
    block += '\0';
    m.writeLog(RString("checkFileInZip - Command String parm ") + program);
    // c_str() is read up to the first NUL, so this line shows the PATH entry alone.
    m.writeLog(RString("checkFileInZip - Envir. String parm ") + block.c_str());
    platform::Process child;
    platform::ProcessOptions options;
    options.detached = true;
    options.inheritHandles = false;
    // This points into block, which must therefore stay unchanged and alive until the child has
    // been started.
    options.environment = block.c_str();
    // Its exit code is the answer: it comes through a waiter of the
    // library's own, whatever the host does with its children.
    options.ownWaiter = true;
    if (!child.start(program.text(), options)) return 0;
    // Whatever keeps the wait from being signalled counts as no answer: the child is ended and
    // waited for again, and its exit code is not looked at.
    if (child.wait(kCheckLimitMs) != platform::Process::kSignalled) {
        child.terminate();
        child.wait();
        return 0;
    }
    int code = 0;
    return child.exitCode(code) && code == kMemberExitCode ? 1 : 0;
}

extern "C" int ideHtmlHelp(char* data, unsigned long command, unsigned long data2) {
    return HtmlHelp(data, command, data2);
}

extern "C" int ideStartHelpApps(int code) { return StartHelpApps(code); }

extern "C" int HtmlHelpDispatchMessages(int waitMs) {
    return noThrow(htmlHelpMgr.log, 0, [&] { return platform::dispatchMessages(waitMs); });
}
