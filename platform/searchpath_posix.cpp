/*
 * Finds a file by building candidate paths and testing each with stat. A name without a separator
 * is joined to the directories of a list, either the caller's or one put together from the
 * program's directory, the current one and PATH, and the first regular file ends the search. The
 * helpers report failure as an empty string, and nothing is kept between calls.
 */
#include "platform/searchpath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace platform {
namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t i = 0;
    // Empty parts are dropped: "a;;b" gives "a" and "b", and an empty string gives no parts.
    while (i <= s.size()) {
        size_t j = s.find(sep, i);
        if (j == std::string::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string programDirectory() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the count n.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The absolute host path of a regular file, "" when there is none.
std::string regularFile(const std::string& systemPath) {
    std::string host = hostPath(systemPath);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    if (!host.empty() && host[0] == '/') return host;
    return currentDirectory() + "/" + host;
}

}  // namespace

std::string searchPath(const char* directoryList, const char* fileName, size_t bufferSize) {
    if (!fileName || !*fileName) return std::string();
    std::string name(fileName);
    std::string found;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        found = regularFile(name);
    } else {
        std::vector<std::string> dirs;
        if (directoryList) {
            dirs = split(directoryList, ';');
        } else {
            dirs.push_back(programDirectory());
            dirs.push_back(currentDirectory());
            const char* path = std::getenv("PATH");
            for (const std::string& d : split(path ? path : "", ':')) dirs.push_back(d);
        }
        for (const std::string& d : dirs) {
            if (d.empty()) continue;
            char last = d.back();
            found = regularFile(last == '/' || last == '\\' ? d + name : d + "/" + name);
            if (!found.empty()) break;
        }
    }
    // The terminating zero counts too: with 2048 bytes, a path of 2047 characters still fits.
    if (found.size() + 1 > bufferSize) return std::string();
    return found;
}

}  // namespace platform
