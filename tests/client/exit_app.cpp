// A short-lived host for the tests of browser starts at exit and unload:
// it asks for its topics and ends at once.
//   client_exit exit INSTANCE TOPIC...          linked against KOHELP10: opens
//                                               the instance file, asks for
//                                               each topic (HTML_HELP_URL) and
//                                               returns from main
//   client_exit dlclose LIBRARY INSTANCE TOPIC...  the same on the library
//                                               loaded by path, which it
//                                               unloads before returning
// Exits 0 when every request was taken, else the number of the first that
// was not (3 when the library could not be loaded).
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "helpclient/KOHELP10.h"

namespace {

using HtmlHelpFn = int (*)(char*, unsigned long, unsigned long);

int ask(HtmlHelpFn htmlHelp, const char* instance, int count, char** topics) {
    std::string copy = instance;
    htmlHelp(&copy[0], HTML_HELP_OPENINSTANCE, 0);
    for (int i = 0; i < count; ++i)
        if (htmlHelp(topics[i], HTML_HELP_URL, 0) != 1) return 10 + i;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return ask(HtmlHelp, argv[2], argc - 3, argv + 3);
    if (argc >= 4 && std::strcmp(argv[1], "dlclose") == 0) {
        void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return 3;
        int status = ask(reinterpret_cast<HtmlHelpFn>(dlsym(library, "HtmlHelp")), argv[3], argc - 4, argv + 4);
        dlclose(library);
        return status;
    }
    return 2;
}
