// Where the client tests find what the build made: the test programs sit
// in BUILD/tests, the stand-ins in BUILD/tests/stubs, the library in
// BUILD/lib and helpctl in BUILD/bin.
#ifndef KOH_TESTS_CLIENT_TESTPATHS_H
#define KOH_TESTS_CLIENT_TESTPATHS_H

#include <unistd.h>

#include <string>

namespace testsupport {

// The directory of the running test program.
inline std::string testsDirectory() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

inline std::string stubDirectory() { return testsDirectory() + "/stubs"; }

}  // namespace testsupport

#endif
