// The client library's log as the tests read it: the file "HTML..." that
// the library made in a directory, and the texts of its lines without
// their "HLP CLNT date time pid:tid " head.
#ifndef KOH_TESTS_CLIENT_LOGFILE_H
#define KOH_TESTS_CLIENT_LOGFILE_H

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// The path of the log in the directory ("" when there is none).
inline std::string helpLogPath(const std::string& dir) {
    std::string found;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).rfind("HTML", 0) == 0) found = dir + "/" + e->d_name;
    if (d) closedir(d);
    return found;
}

inline std::vector<std::string> helpLogLines(const std::string& dir) {
    std::vector<std::string> lines;
    std::string path = helpLogPath(dir);
    if (path.empty()) return lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t at = 0;
        for (int i = 0; i < 5 && at != std::string::npos; ++i) at = line.find(' ', at + (i ? 1 : 0));
        lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return lines;
}

}  // namespace testsupport

#endif
