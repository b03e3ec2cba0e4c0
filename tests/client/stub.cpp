// Stand-ins for the outside programs the client library starts: the
// browser, the local web server websrvl, the search servers' tools and
// processes, and kohwebx's membership check. One program, named for the
// part it plays (the name it was started by):
//   browserstub, netscape, iexplore, sxrss, sxwss: append one line
//     "NAME|CWD|ARG1|ARG2..." to $KOH_STUB_LOG and end;
//   websrvl, SXRSVDEM, SXWSMDEM: the same, then stay running (at most 120 s)
//     until they are ended;
//   kohwebxstub: writes its environment into "check.env" in its current
//     directory and ends with the number in "check.exit" there (4 when
//     it is missing).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    if (name == "kohwebxstub") {
        std::ofstream env("check.env");
        for (char** e = environ; *e; ++e) env << *e << "\n";
        std::ifstream code("check.exit");
        int exitCode = 4;
        code >> exitCode;
        return exitCode;
    }
    const char* log = std::getenv("KOH_STUB_LOG");
    if (log) {
        std::string line = name + "|" + cwd;
        for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
        std::ofstream(log, std::ios::app) << line << "\n";
    }
    if (name == "websrvl" || name == "SXRSVDEM" || name == "SXWSMDEM") {
        for (int i = 0; i < 1200; ++i) usleep(100000);
    }
    return 0;
}
