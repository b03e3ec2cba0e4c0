#include "launcher/Verbs.h"

#include "helpclient/KOHELP10.h"
#include "helpclient/SleepSeconds.h"
#include "platform/environment.h"
#include "string/RString.h"

namespace {

enum class Mode { none, daemon, server };

constexpr int kOpenWaitSeconds = 10;

int pick(Mode mode, int daemon, int server, int both) {
    return mode == Mode::daemon ? daemon : mode == Mode::server ? server : both;
}

}  // namespace

int runVerbs(int count, char** words) {
    Mode mode = Mode::none;
    RString url, instance;
    for (int i = 0; i < count; ++i) {
        RString verb(words[i]);
        verb.toUpper();
        bool hasArgument = i + 1 < count;
        if (verb == "OPEN") {
            if (hasArgument) {
                url = words[++i];
                if (url.length()) HtmlHelp(const_cast<char*>(url.text()), HTML_HELP_URL, 0);
            }
            // The worker that shows the URL needs this time before the program ends.
            sleepSeconds(kOpenWaitSeconds);
        } else if (verb == "START") {
            StartHelpApps(pick(mode, HTML_HELP_START_DAEMON, HTML_HELP_START_SERVER, HTML_HELP_START));
        } else if (verb == "STOP") {
            StartHelpApps(pick(mode, HTML_HELP_STOP_DAEMON, HTML_HELP_STOP_SERVER, HTML_HELP_STOP));
        } else if (verb == "LOCAL") {
            StartHelpApps(pick(mode, HTML_HELP_LOCAL_DAEMON, HTML_HELP_LOCAL_SERVER, HTML_HELP_LOCAL));
        } else if (verb == "SETTINGS") {
            HtmlHelp(nullptr, HTML_HELP_SETTINGS, 0);
        } else if (verb == "STATUS") {
            HtmlHelp(nullptr, HTML_HELP_STATUS, 0);
        } else if (verb == "DAEMON") {
            mode = Mode::daemon;
        } else if (verb == "SERVER") {
            mode = Mode::server;
        } else if (verb == "HIDE") {
            platform::setEnvironment("HTMLHELP_HIDDEN", "1");
        } else if (verb == "DBCS") {
            platform::setEnvironment("HTML_DBCSSIFT", "YES");
        } else if (verb == "SBCS") {
            platform::setEnvironment("HTML_DBCSSIFT", "NO");
        } else if (verb == "BOTH") {
            platform::setEnvironment("HTML_DBCSSIFT", "BOTH");
        } else if (verb == "INSTANCE") {
            if (hasArgument) {
                instance = words[++i];
                HtmlHelp(const_cast<char*>(instance.text()), HTML_HELP_OPENINSTANCE, 0);
            }
        } else if (verb == "WAIT") {
            if (hasArgument) sleepSeconds(RString(words[++i]).toInt());
        }
    }
    return kHelpctlExitCode;
}
