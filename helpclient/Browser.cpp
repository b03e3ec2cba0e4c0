// Finding the browser and starting it.
#include <string>
#include <vector>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "platform/ascii.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/searchpath.h"

namespace {

constexpr char kNoHome[] = "-nohome";

// Registry value names are read into a buffer of this size.
constexpr size_t kValueNameBuffer = 128;

// Sets the kind of a browser command. The kind is told without case; the
// command keeps its own, since a path names its file by its exact case.
void classify(IHtmlHelpStatics& m, HelpSettings& s, RString& command) {
    std::string text(command.text()), folded(text);
    platform::lowerAscii(folded);
    if (folded.find("netscape") != std::string::npos) {
        s.isNetscape = true;
        m.setBrowserNumber(kNetscapeWindow);
    } else if (folded.find("iexplore") != std::string::npos) {
        s.isInternetExplorer = true;
        for (size_t at; (at = folded.find(kNoHome)) != std::string::npos;) {
            folded.replace(at, sizeof kNoHome - 1, " ");
            text.replace(at, sizeof kNoHome - 1, " ");
        }
        command = RString(text.c_str());
    }
}

// The URL as one word of a command line: blanks and quotes are
// percent-encoded, so the URL never splits into further arguments.
RString urlArgument(const char* url) {
    RString out(url);
    out.replace(" ", "%20");
    out.replace("\"", "%22");
    out.replace("\t", "%09");
    return out;
}

}  // namespace

bool IHtmlHelpStatics::findBrowser(HelpSettings& s, const Config& config) {
    FunctionTrace trace(log, "IHtmlHelpStatics::findBrowser()");
    RString configured = instanceValue(config, "HTML_BROWSER");
    if (configured.length()) {
        s.browserCommand = configured;
        classify(*this, s, s.browserCommand);
        return true;
    }
    RString fileClass, command;
    if (searchRegistry(".htm", fileClass) && searchRegistry((fileClass + "\\shell\\open\\command").text(), command)) {
        classify(*this, s, command);
        s.browserCommand = command;
        return true;
    }
    std::string netscape = netscapeOnPath();
    if (!netscape.empty()) {
        s.browserCommand = netscape.c_str();
        s.isNetscape = true;
        return true;
    }
    writeLog("Can't find NETSCAPE.EXE");
    return false;
}

std::string IHtmlHelpStatics::netscapeOnPath() {
    const char* path = platform::getEnvironment("PATH");
    std::string where = std::string(path ? path : "") + '\n' + platform::currentDirectory();
    {
        std::lock_guard<std::mutex> held(pathSearchLock_);
        if (pathSearched_ && pathSearchedIn_ == where) return pathFound_;
    }
    // Searched outside the lock: a caller never waits for another's search.
    std::string found = platform::searchPath(nullptr, "NETSCAPE.EXE");
    std::lock_guard<std::mutex> held(pathSearchLock_);
    pathSearchedIn_ = where;
    pathFound_ = found;
    pathSearched_ = true;
    return found;
}

bool IHtmlHelpStatics::searchRegistry(const char* key, RString& value) {
    FunctionTrace trace(log, "IHtmlHelpStatics::searchRegistry(char*,RString&)");
    std::vector<platform::registry::Value> values;
    if (!platform::registry::openClassesKey(key, values)) {
        writeLog(RString("Can't open key") + key);
        return false;
    }
    if (values.empty()) {
        writeLog("Can't open key value");
        return false;
    }
    // The default value, else the first one; names past the 128-byte name
    // buffer are not read.
    size_t chosen = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].name.size() >= kValueNameBuffer) continue;
        std::string name = values[i].name.empty() ? "<No Name>" : values[i].name;
        if (name == "<No Name>") {
            chosen = i;
            break;
        }
    }
    const platform::registry::Value& v = values[chosen];
    if (v.type != platform::registry::kString && v.type != platform::registry::kExpandString) return false;
    value = v.data.c_str();
    writeLog(RString("Found in Registry: ") + value);
    return true;
}

bool IHtmlHelpStatics::startBrowser(const char* url) {
    std::shared_ptr<const HelpSettings> settings = currentSettings();
    RString commandLine(settings->browserCommand);
    RString argument = urlArgument(url);
    if (commandLine.contains("%1")) commandLine.replace("%1", argument.text());
    else commandLine += RString(" ") + argument;
    // The start itself, spaced from the one before it, is the browser
    // worker's (BrowserStarts.h): the caller never waits for it.
    if (browserStarts.request(BrowserStarts::Start{commandLine, settings->browserCommand, settings->isNetscape}))
        return true;
    writeLog(RString("Browser start refused, ") + RString(static_cast<int>(BrowserStarts::kCapacity)) +
             " starts are waiting: " + commandLine);
    return false;
}
