// Runs a built program the way a user or a web server would, for tests:
// its arguments, environment and working directory, capturing standard
// output and the exit status.
#ifndef KOH_TESTS_SUPPORT_RUNPROGRAM_H
#define KOH_TESTS_SUPPORT_RUNPROGRAM_H

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    std::string out;         // standard output
    std::string err;         // standard error
    int status = -1;         // exit status byte, or -1 when killed by a signal
    long peakKilobytes = 0;  // the program's peak resident memory
};

struct RunOptions {
    std::string cwd;                            // "" = current directory
    std::map<std::string, std::string> setEnv;  // added or replaced
    std::vector<std::string> unsetEnv;          // removed
    bool cleanEnv = false;                      // start from an empty environment (PATH kept)
    std::string input;                          // standard input
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// The path of a built program ($KOH_BIN/name).
std::string binPath(const std::string& name);

// A fresh directory under /tmp, removed with its contents by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;

private:
    std::string path_;
};

// Builds a message catalog from gencat source text into path.
void makeCatalog(const std::string& path, const std::string& gencatSource);

}  // namespace testsupport

#endif
