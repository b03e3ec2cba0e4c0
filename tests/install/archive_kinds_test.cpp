// A component archive that is not a regular file: a FIFO (which no one
// writes to) and a device (a link to /dev/null, so that no privilege is
// needed). Both programs open it without waiting and refuse it before
// reading anything: kohcfg names the archive (message 111) and takes the
// run back (status 8), kohwebx answers that it cannot open it (message 5,
// HTTP status 500) and Check exits with the reader's code for an archive that
// cannot be opened (2). Each program runs under timeout, so a program that
// waits fails the test instead of hanging it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>

#include "tests/install/InstallTest.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

// Longer than any of these runs takes, short enough for a test.
const char kLimitSeconds[] = "60";

struct ArchiveKind {
    const char* name;
    bool fifo;  // else a link to /dev/null
};

void PrintTo(const ArchiveKind& k, std::ostream* os) { *os << k.name; }

class ArchiveKinds : public ::testing::TestWithParam<ArchiveKind> {
protected:
    void SetUp() override {
        RunResult made = testsupport::runProgram(
            "/usr/bin/python3", {std::string(KOH_SAMPLES) + "/make_sample_product.py", help.file("halhelp")});
        ASSERT_EQ(made.status, 0) << made.out;
        testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), help.file("kohwebx.cat")});
        RunResult installed = kohcfg({"install", "/wdir", "halhelp", "/quiet"});
        ASSERT_EQ(installed.status, 0) << installed.out;
        std::string archive = help.file("halhelp/guide.zip");
        ASSERT_EQ(std::remove(archive.c_str()), 0);
        if (GetParam().fifo) ASSERT_EQ(mkfifo(archive.c_str(), 0644), 0);
        else ASSERT_EQ(symlink("/dev/null", archive.c_str()), 0);
    }
    // The program run under timeout in the help directory.
    RunResult limited(const std::string& program, const std::vector<std::string>& args, RunOptions o) const {
        o.cwd = help.path();
        std::vector<std::string> words = {kLimitSeconds, testsupport::binPath(program)};
        words.insert(words.end(), args.begin(), args.end());
        return testsupport::runProgram("/usr/bin/timeout", words, o);
    }
    RunResult kohcfg(const std::vector<std::string>& args) const {
        RunOptions o;
        o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS"};
        return limited("kohcfg", args, o);
    }
    RunResult cgi(const std::string& pathInfo) const {
        RunOptions o;
        o.cleanEnv = true;
        o.setEnv = {{"PATH_INFO", pathInfo}, {"SCRIPT_NAME", "/cgi-bin/kohwebx.exe"}, {"REQUEST_METHOD", "GET"}};
        return limited("kohwebx", {}, o);
    }
    testsupport::TempDir help;
};

TEST_P(ArchiveKinds, KohcfgRefusesItAndTakesTheRunBack) {
    const std::string before = help.read("kohelp.cfg");
    RunResult r = kohcfg({"regen", "/prod", "halhelp", "/quiet"});
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_EQ(r.out.rfind("The archive halhelp\\guide.zip is there but cannot be read: not a regular file.\n", 0), 0u)
        << r.out;
    EXPECT_TRUE(help.read("kohelp.cfg") == before) << "kohelp.cfg changed";
}

TEST_P(ArchiveKinds, KohwebxCannotOpenIt) {
    // Its error page, as for an archive that is not there.
    RunResult page = cgi("/en_us/halhelp/Extract/0/guide/tutorial.htm");
    EXPECT_EQ(page.status, 0) << page.out;
    EXPECT_EQ(page.out.rfind("Status: 500 ", 0), 0u) << page.out;
    EXPECT_NE(page.out.find("The CGI was unable to open the database. The full pathname searched was "
                            "halhelp/guide.zip."),
              std::string::npos)
        << page.out;
    EXPECT_EQ(cgi("/en_us/halhelp/Check/0/guide/tutorial.htm").status, 2);
    // The other component is served as ever.
    EXPECT_EQ(cgi("/en_us/halhelp/Extract/0/main/intro.htm").status, 0);
}

INSTANTIATE_TEST_SUITE_P(NotRegular, ArchiveKinds,
                         ::testing::Values(ArchiveKind{"fifo", true}, ArchiveKind{"device", false}),
                         [](const ::testing::TestParamInfo<ArchiveKind>& info) { return info.param.name; });

}  // namespace
