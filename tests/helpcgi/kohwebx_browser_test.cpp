// A real browser over the lighttpd harness: headless Chromium loads the
// Synch frameset and an Expand page, follows an "open book" link and checks
// through the DOM that the frames loaded and the book opened. The
// screenshot of the table of contents is kept in the build tree
// (artifacts/kohwebx_toc.png).
#include <unistd.h>

#include <cstdlib>

#include "tests/helpcgi/KohwebxTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace kohwebxtest;

const char kChromium[] = "/usr/bin/chromium";

TEST(Browser, SynchFramesetAndOpenBook) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), helpDir());
    ASSERT_TRUE(server.running()) << server.errorLog();
    const char* source = std::getenv("KOH_SOURCE");
    const char* build = std::getenv("KOH_BUILD");
    ASSERT_TRUE(source && build);
    std::string artifacts = std::string(build) + "/artifacts";
    testsupport::runProgram("/bin/mkdir", {"-p", artifacts});
    testsupport::TempDir profile;
    std::string base = server.url("/cgi-bin/kohwebx.exe/en/prod/");
    testsupport::RunResult r = testsupport::runProgram(
        "/usr/bin/python3", {std::string(source) + "/tests/helpcgi/browser_check.py", "--chromium", kChromium,
                             "--profile", profile.path(), "--synch", base + "Synch/10/main/sub/page.htm",
                             "--open-suffix", "/Expand/22/0#22", "--expect-text", "Whole window", "--expand",
                             base + "Expand/42/0;src", "--screenshot", artifacts + "/kohwebx_toc.png"});
    EXPECT_EQ(r.status, 0) << r.out << r.err << server.errorLog();
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

}  // namespace
