/*
 * Starts a program as a child process with a chosen environment, directory and standard input, and
 * collects its output, exit status and peak memory. runProgram does this in one call: it builds
 * the argument and environment arrays, forks, serves the pipes in one poll loop until both outputs
 * end, and then reaps the child. Beside it stand a scratch directory and a catalog builder, which
 * goes through runProgram and turns a failed run into an exception.
 */
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int outPipe[2], errPipe[2], inPipe[2];
    // Close-on-exec, so that a program started meanwhile from another thread
    // does not hold them open (dup2 clears the flag on the child's 0, 1, 2).
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        std::string key = kv.substr(0, eq);
        // rfind(prefix, 0) == 0 is a prefix test: with cleanEnv, ASAN_OPTIONS survives beside PATH
        // while HOME is dropped.
        if (options.cleanEnv && key != "PATH" && key.rfind("ASAN_", 0) != 0 && key.rfind("UBSAN_", 0) != 0 &&
            key.rfind("LSAN_", 0) != 0)
            continue;
        env[key] = kv.substr(eq + 1);
    }
    // Removal comes before additions, so a name in both lists ends up set.
    for (const auto& k : options.unsetEnv) env.erase(k);
    for (const auto& kv : options.setEnv) env[kv.first] = kv.second;
    std::vector<std::string> envStrings;
    for (const auto& kv : env) envStrings.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    // Pointers are taken only when the vector is complete; a later push_back could move the
    // strings and leave them dangling.
    for (auto& s : envStrings) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // 126 means the directory could not be entered, 127 below that the program could not be
        // executed. Both reach the caller as ordinary exit statuses.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up the child's ends: while it held a write end, the reads below would
    // never see end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    size_t written = 0;
    if (options.input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    RunResult result;
    struct pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    // Counts the output pipes not yet at end of file. Input is not counted, so the loop can end
    // with input left unwritten.
    int open = 2;
    while (open > 0) {
        int n = poll(fds, inPipe[1] >= 0 ? 3 : 2, -1);
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writers have gone may report POLLHUP without POLLIN; the read then
            // returns 0 and retires the entry. poll ignores an entry whose fd is -1.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                char buf[65536];
                ssize_t r = read(fds[i].fd, buf, sizeof buf);
                if (r <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
                }
            }
        }
        if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(inPipe[1], options.input.data() + written, options.input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            if (w < 0 || written == options.input.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    // Closed before the wait, so that a child still reading its input gets end of file.
    if (inPipe[1] >= 0) close(inPipe[1]);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

std::string binPath(const std::string& name) {
    const char* bin = std::getenv("KOH_BIN");
    return std::string(bin ? bin : ".") + "/" + name;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/kohtestXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void TempDir::write(const std::string& rel, const std::string& bytes) const {
    std::string full = file(rel);
    // Makes the directories between the scratch directory and the file: for "a/b/c.txt", first a,
    // then a/b. mkdir's failure on one that exists is ignored.
    for (size_t i = path_.size() + 1; (i = full.find('/', i)) != std::string::npos; ++i)
        mkdir(full.substr(0, i).c_str(), 0777);
    std::ofstream out(full, std::ios::binary);
    out << bytes;
}

std::string TempDir::read(const std::string& rel) const {
    std::ifstream in(file(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempDir::exists(const std::string& rel) const {
    struct stat st;
    return stat(file(rel).c_str(), &st) == 0;
}

void makeCatalog(const std::string& path, const std::string& source) {
    std::string msg = path + ".msg";
    std::ofstream(msg, std::ios::binary) << source;
    RunResult r = runProgram("/usr/bin/gencat", {path, msg});
    // Removed before the status is checked, so a failed gencat leaves no source file behind.
    unlink(msg.c_str());
    if (r.status != 0) throw std::runtime_error("gencat failed: " + r.err);
}

}  // namespace testsupport
