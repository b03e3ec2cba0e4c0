// A C++ application of the library for tests, linked against KOHELP10 by
// name: client_app INSTANCE TOPIC opens the instance file and asks for the
// topic while a browser stand-in (service NETSCAPE, in this process) never
// answers, then ends while the request's worker still waits.
#include <cstdio>

#include "helpclient/KOHELP10.h"
#include "platform/immortal.h"
#include "tests/client/FakeDdeServer.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // Never destroyed: it must keep the worker waiting until the library unloads.
    static platform::Immortal<testsupport::FakeDdeServer> immortal("NETSCAPE");
    testsupport::FakeDdeServer* netscape = &immortal.get();
    netscape->script("WWW_OpenURL", {testsupport::DdeReply::silent()});
    if (!netscape->listening()) return 3;
    HtmlHelp(argv[1], HTML_HELP_OPENINSTANCE, 0);
    HtmlHelp(argv[2], HTML_HELP_URL, 0);
    bool waiting = netscape->events(2).size() == 2;  // connected and asked
    std::printf("%s\n", waiting ? "waiting" : "not asked");
    return 0;
}
