// A caller that has only the library's header and the library itself (no
// string code of its own): client_findlibrary INSTANCE NAME opens the
// instance file and prints the path FindLibrary finds for the name, through
// a copy of the result that it takes and destroys.
#include <cstdio>
#include <memory>

#include "helpclient/KOHELP10.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HtmlHelp(argv[1], HTML_HELP_OPENINSTANCE, 0);
    RString found = FindLibrary(argv[2]);
    RString copy(found);
    std::unique_ptr<char[]> text(static_cast<char*>(copy));
    std::printf("%s\n", text ? text.get() : "");
    return 0;
}
