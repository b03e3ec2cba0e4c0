// The fixture of the client library's in-process tests: a private
// temporary directory for the log (TMP), the DDE sockets (KOH_DDE_DIR), the
// registry answers (KOH_REGISTRY_FILE) and the stand-ins' record
// (KOH_STUB_LOG); the stand-ins first on PATH; the manual clock; and the
// help manager back in its load state.
#ifndef KOH_TESTS_CLIENT_CLIENTFIXTURE_H
#define KOH_TESTS_CLIENT_CLIENTFIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHELP10.h"
#include "helpclient/KOHThread.h"
#include "platform/file.h"
#include "platform/steadyclock.h"
#include "platform/sync.h"
#include "tests/client/LogFile.h"
#include "tests/client/TestPaths.h"

namespace testsupport {

class ClientTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/kohClientXXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/dde").c_str(), 0700);
        write("registry", "");
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (stubDirectory() + ":" + oldPath_).c_str(), 1);
        setenv("TMP", dir.c_str(), 1);
        setenv("KOH_DDE_DIR", (dir + "/dde").c_str(), 1);
        setenv("KOH_REGISTRY_FILE", (dir + "/registry").c_str(), 1);
        setenv("KOH_STUB_LOG", (dir + "/stub.log").c_str(), 1);
        unsetenv("SXRINSTSRV");
        unsetenv("SXWCONFIGSRV");
        platform::steadyclock::setManual(1000000000);
        resetManager();
    }

    void TearDown() override {
        waitForStartedThreads(20000, true);
        resetManager();
        platform::steadyclock::setReal();
        setenv("PATH", oldPath_.c_str(), 1);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }

    static void resetManager() {
        IHtmlHelpStatics& m = htmlHelpMgr;
        m.cleanupConversations();
        m.log.close();
        m.settings.store(std::make_shared<const HelpSettings>());
        m.browserStarts.forget();
        m.requestTimer.stop();
        m.requestTimer.threadId = 0;
        m.requestTimer.url = "0";
        m.threadDelay = 0;
        m.browserNumber = -1;
        m.instanceConfig.reset();
    }

    void write(const std::string& rel, const std::string& text) const {
        std::ofstream(dir + "/" + rel, std::ios::binary) << text;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(dir + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Writes an instance file and opens it (HTML_HELP_OPENINSTANCE).
    void openInstance(const std::string& text) {
        write("instance.cfg", text);
        std::string path = dir + "/instance.cfg";
        HtmlHelp(&path[0], HTML_HELP_OPENINSTANCE, 0);
    }

    // The instance lines that make the log and keep the servers out.
    static std::string quiet() { return "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\n"; }

    std::string logPath() const { return helpLogPath(dir); }

    // The texts of the log lines (the "HLP CLNT date time pid:tid " head removed).
    std::vector<std::string> log() const { return helpLogLines(dir); }

    bool logHas(const std::string& text) const {
        for (const std::string& l : log())
            if (l == text) return true;
        return false;
    }
    int logCount(const std::string& text) const {
        int n = 0;
        for (const std::string& l : log()) n += l == text;
        return n;
    }

    // The stand-ins' record lines, waiting (at most 20 s) for at least n.
    std::vector<std::string> stubLog(size_t atLeast = 0) const {
        std::vector<std::string> lines;
        for (int i = 0; i < 1000; ++i) {
            lines.clear();
            std::istringstream in(read("stub.log"));
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
            if (lines.size() >= atLeast) break;
            usleep(20000);
        }
        return lines;
    }

    // Waits for every URL worker to end.
    static void waitForWorkers() { waitForStartedThreads(platform::kInfinite, false); }

private:
    std::string oldPath_;
};

}  // namespace testsupport

#endif
