// Where the client tests find what the build made: the test programs sit
// in BUILD/tests, the stand-ins in BUILD/tests/stubs, the library in
// BUILD/lib and helpctl in BUILD/bin.
#ifndef KOH_TESTS_CLIENT_TESTPATHS_H
#define KOH_TESTS_CLIENT_TESTPATHS_H

#include <unistd.h>

#include <fstream>
#include <sstream>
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

// Whether the stand-ins' record at path comes to hold text: a browser
// records its line once it runs, perhaps after its host ended (waited for
// at most 20 s), and its file is there before the line is in it.
inline bool recordedWithin(const std::string& path, const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(path);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (bytes.str().find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

}  // namespace testsupport

#endif
