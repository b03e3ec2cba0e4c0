#include "launcher/Verbs.h"

#include <climits>

#include "helpclient/KOHELP10.h"
#include "helpclient/SleepSeconds.h"
#include "platform/environment.h"
#include "string/RString.h"

namespace {

enum class Mode { kNone, kDaemon, kServer };

constexpr int kOpenWaitSeconds = 10;

// What the walk keeps: the mode and the last URL and instance arguments.
struct VerbState {
    Mode mode = Mode::kNone;
    RString url;
    RString instance;
};

int pick(Mode mode, int daemon, int server, int both) {
    return mode == Mode::kDaemon ? daemon : mode == Mode::kServer ? server : both;
}

void open(VerbState& state, const char* argument) {
    if (argument) {
        state.url = argument;
        if (state.url.length()) HtmlHelp(const_cast<char*>(state.url.text()), HTML_HELP_URL, 0);
    }
    // The worker that shows the URL needs this time before the program ends.
    sleepSeconds(kOpenWaitSeconds);
}

void instance(VerbState& state, const char* argument) {
    if (!argument) return;
    state.instance = argument;
    HtmlHelp(const_cast<char*>(state.instance.text()), HTML_HELP_OPENINSTANCE, 0);
}

// The seconds of a WAIT argument: the number its leading digits make
// (after blanks and a sign, as the runtime's conversion reads it); 0 for a
// word without digits, and so for a number no int holds, which is never
// wrapped into another one.
int waitSeconds(const char* argument) {
    const char* p = argument;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return 0;
    }
    return negative ? 0 : static_cast<int>(value);
}

void wait(VerbState&, const char* argument) {
    if (argument) sleepSeconds(waitSeconds(argument));
}

// A verb: its word, whether it takes the next word as its argument, and
// what it does (the argument is null when the verb is the last word).
struct Verb {
    const char* word;
    bool takesArgument;
    void (*run)(VerbState& state, const char* argument);
};

// In the order in which the words are compared.
constexpr Verb kVerbs[] = {
    {"OPEN", true, open},
    {"START", false,
     [](VerbState& s, const char*) {
         StartHelpApps(pick(s.mode, HTML_HELP_START_DAEMON, HTML_HELP_START_SERVER, HTML_HELP_START));
     }},
    {"STOP", false,
     [](VerbState& s, const char*) {
         StartHelpApps(pick(s.mode, HTML_HELP_STOP_DAEMON, HTML_HELP_STOP_SERVER, HTML_HELP_STOP));
     }},
    {"LOCAL", false,
     [](VerbState& s, const char*) {
         StartHelpApps(pick(s.mode, HTML_HELP_LOCAL_DAEMON, HTML_HELP_LOCAL_SERVER, HTML_HELP_LOCAL));
     }},
    {"SETTINGS", false, [](VerbState&, const char*) { HtmlHelp(nullptr, HTML_HELP_SETTINGS, 0); }},
    {"STATUS", false, [](VerbState&, const char*) { HtmlHelp(nullptr, HTML_HELP_STATUS, 0); }},
    {"DAEMON", false, [](VerbState& s, const char*) { s.mode = Mode::kDaemon; }},
    {"SERVER", false, [](VerbState& s, const char*) { s.mode = Mode::kServer; }},
    {"HIDE", false, [](VerbState&, const char*) { platform::setEnvironment("HTMLHELP_HIDDEN", "1"); }},
    {"DBCS", false, [](VerbState&, const char*) { platform::setEnvironment("HTML_DBCSSIFT", "YES"); }},
    {"SBCS", false, [](VerbState&, const char*) { platform::setEnvironment("HTML_DBCSSIFT", "NO"); }},
    {"BOTH", false, [](VerbState&, const char*) { platform::setEnvironment("HTML_DBCSSIFT", "BOTH"); }},
    {"INSTANCE", true, instance},
    {"WAIT", true, wait},
};

// The verb of an upper-cased word; null for any other word.
const Verb* verbOf(const RString& word) {
    for (const Verb& v : kVerbs)
        if (word == v.word) return &v;
    return nullptr;
}

}  // namespace

int runVerbs(int count, char** words) {
    VerbState state;
    for (int i = 0; i < count; ++i) {
        RString word(words[i]);
        word.toUpper();
        const Verb* verb = verbOf(word);
        if (!verb) continue;
        // The next word is the argument even when it is itself a verb.
        const char* argument = verb->takesArgument && i + 1 < count ? words[++i] : nullptr;
        verb->run(state, argument);
    }
    return kHelpctlExitCode;
}
