// Test fixture of the configuration tool's unit tests that run outside
// commands: a temporary from directory, the search-engine stand-ins first on
// PATH (tests/standins), the tool's log and the stand-ins' log in it, and
// standard output captured on request.
#ifndef KOH_TESTS_SUPPORT_STANDINTEST_H
#define KOH_TESTS_SUPPORT_STANDINTEST_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "configtool/commands/ConfigTool.h"
#include "configtool/run/ToolRun.h"

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohrunXXXXXX";
        char real[PATH_MAX];
        dir = realpath(mkdtemp(tmpl), real);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const char* bin = std::getenv("KOH_BIN");  // the build tree's bin
        ASSERT_NE(bin, nullptr);
        setenv("PATH", (std::string(bin) + "/../tests/standins/bin:" + oldPath).c_str(), 1);
        toolLog = dir + "/kohcfg.log";
        standinLog = dir + "/standin.log";
        setenv("KOH_STANDIN_LOG", standinLog.c_str(), 1);
        unsetenv("SXRINSTSRV");
        settings.fromDirectory = dir.c_str();
        settings.messages.setLogFile(toolLog.c_str());
    }
    void TearDown() override {
        for (const char* v : {"KOH_STANDIN_LOG", "KOH_STANDIN_RC", "KOH_STANDIN_LIST", "SXRINSTSRV"}) unsetenv(v);
        setenv("PATH", oldPath.c_str(), 1);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    // Runs body with the process's standard output captured; returns it.
    template <class F>
    std::string captureStdout(F body) {
        std::string file = dir + "/stdout.txt";
        std::fflush(stdout);
        int saved = dup(1);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 1);
        close(fd);
        body();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        return slurp(file);
    }
    void put(const std::string& rel, const std::string& bytes) {
        std::ofstream(dir + "/" + rel, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) { return slurp(dir + "/" + rel); }

    std::string dir, oldPath, toolLog, standinLog;
    ToolRun settings;  // the from directory is dir, the messages go to toolLog
};

#endif
