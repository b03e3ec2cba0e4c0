// make_help_fixture DIR: builds the standard help directory of the kohwebx
// tests into DIR (an absolute path).
#include <cstdio>

#include "tests/helpcgi/HelpFixture.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fputs("usage: make_help_fixture /absolute/dir\n", stderr);
        return 2;
    }
    helpfixture::buildStandardHelp(argv[1]);
    return 0;
}
