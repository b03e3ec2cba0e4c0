// helpctl: drives the help client library from its command line, e.g.
//   helpctl INSTANCE /etc/help/my.cfg OPEN main/index.htm
#include "launcher/Verbs.h"

int main(int argc, char** argv) { return runVerbs(argc - 1, argv + 1); }
