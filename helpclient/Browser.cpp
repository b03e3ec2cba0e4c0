// Finding the browser and starting it.
#include <string>
#include <vector>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHGlobalLock.h"
#include "helpclient/SleepSeconds.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/searchpath.h"
#include "platform/steadyclock.h"
#include "platform/thread.h"

namespace {

// Browser starts are spaced this far apart.
constexpr long long kBrowserSpacingSeconds = 7;
// Registry value names are read into a buffer of this size.
constexpr size_t kValueNameBuffer = 128;

// Sets the kind of a lower-cased browser command.
void classify(IHtmlHelpStatics& m, HelpSettings& s, RString& command) {
    if (command.contains("netscape")) {
        s.isNetscape = true;
        m.setBrowserNumber(kNetscapeWindow);
    } else if (command.contains("iexplore")) {
        s.isInternetExplorer = true;
        command.replace("-nohome", " ");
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
        s.browserCommand = configured.toLower();
        classify(*this, s, s.browserCommand);
        return true;
    }
    RString fileClass, command;
    if (searchRegistry(".htm", fileClass) && searchRegistry((fileClass + "\\shell\\open\\command").text(), command)) {
        command.toLower();
        classify(*this, s, command);
        s.browserCommand = command;
        return true;
    }
    std::string netscape = platform::searchPath(nullptr, "NETSCAPE.EXE");
    if (!netscape.empty()) {
        s.browserCommand = netscape.c_str();
        s.isNetscape = true;
        return true;
    }
    writeLog("Can't find NETSCAPE.EXE");
    return false;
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
    // Each start takes its place 7 seconds after the one before it, under
    // the library lock; the wait for that place happens outside the lock.
    long long wait = 0;
    {
        KOHGlobalLock lock;
        long long now = platform::steadyclock::nowSeconds();
        long long at = now;
        if (browserStarted && now - lastBrowserStart < kBrowserSpacingSeconds) {
            at = lastBrowserStart + kBrowserSpacingSeconds;
            wait = at - now;
        }
        browserStarted = true;
        lastBrowserStart = at;
    }
    if (wait > 0) {
        // Waits out the rest of the spacing, then starts: no request is dropped.
        writeLog(" browser previously started within 7 seconds - gone to sleep");
        sleepSeconds(static_cast<int>(wait));
        writeLog("finished sleeping now!");
    }
    writeLog("  starting a new browser");
    RString commandLine(settings->browserCommand);
    RString argument = urlArgument(url);
    if (commandLine.contains("%1")) commandLine.replace("%1", argument.text());
    else commandLine += RString(" ") + argument;
    platform::testCancel();
    platform::Process browser;
    platform::ProcessOptions options;
    options.inheritHandles = false;
    options.orphan = true;
    bool result = true;
    if (!browser.start(commandLine.text(), options)) {
        writeLog(RString("Can't start EXE: ") + commandLine);
        writeLog(RString("Browser Path: ") + settings->browserCommand);
        writeLog(RString("Corlune Help - Error") + " : " + "The system web browser could not be started.");
        result = false;
    }
    setBrowserNumber(settings->isNetscape ? kNetscapeWindow : kAnyBrowserWindow);
    return result;
}
