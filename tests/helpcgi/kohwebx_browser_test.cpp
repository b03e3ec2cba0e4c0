// A real browser over the web-server harness: headless Chromium loads the
// Synch frameset and an Expand page, follows an "open book" link and checks
// through the DOM that the frames loaded and the book opened; behind nginx
// and fcgiwrap it loads a page with its stylesheet, script, PNG and SVG
// images, follows its "Where Am I?" link to the frameset, and loads an error
// page; over lighttpd it loads a frameset with frame sources in its query
// that a browser would read as another host. The screenshots are kept in
// the build tree (artifacts/kohwebx_toc.png, artifacts/kohwebx_web.png,
// artifacts/kohwebx_frames.png).
#include <unistd.h>

#include <cstdlib>

#include "tests/helpcgi/KohwebxTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace kohwebxtest;

const char kChromium[] = "/usr/bin/chromium";

// Runs a check script of tests/helpcgi in Chromium with a new profile; its
// screenshot goes to the build tree's artifacts as artifact. Every check
// must pass.
void runBrowserChecks(const testsupport::WebServer& server, const std::string& script,
                      const std::vector<std::string>& options, const std::string& artifact) {
    ASSERT_TRUE(server.running()) << server.errorLog();
    const char* source = std::getenv("KOH_SOURCE");
    const char* build = std::getenv("KOH_BUILD");
    ASSERT_TRUE(source && build);
    std::string artifacts = std::string(build) + "/artifacts";
    testsupport::runProgram("/bin/mkdir", {"-p", artifacts});
    testsupport::TempDir profile;
    std::vector<std::string> args = {std::string(source) + "/tests/helpcgi/" + script,
                                     "--chromium",
                                     kChromium,
                                     "--profile",
                                     profile.path(),
                                     "--screenshot",
                                     artifacts + "/" + artifact};
    args.insert(args.end(), options.begin(), options.end());
    testsupport::RunResult r = testsupport::runProgram("/usr/bin/python3", args);
    EXPECT_EQ(r.status, 0) << r.out << r.err << server.errorLog();
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

TEST(Browser, SynchFramesetAndOpenBook) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), helpDir());
    std::string base = server.url("/cgi-bin/kohwebx.exe/en/prod/");
    runBrowserChecks(server, "browser_check.py",
                     {"--synch", base + "Synch/10/main/sub/page.htm", "--open-suffix", "/Expand/22/0#22",
                      "--expect-text", "Whole window", "--expand", base + "Expand/42/0;src"},
                     "kohwebx_toc.png");
}

TEST(Browser, PageWithItsWebFormatsWhereAmIAndAnErrorPage) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (!testsupport::haveNginx()) GTEST_SKIP() << "nginx or fcgiwrap is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), helpDir(), testsupport::WebServer::kNginx);
    std::string base = server.url("/cgi-bin/kohwebx.exe/en/web/");
    runBrowserChecks(server, "browser_pages.py",
                     {"--page", base + "Extract/0/page.htm", "--error", base + "Extract/0/missing.htm"},
                     "kohwebx_web.png");
}

// The frame sources a browser reads as another host (or as a place above
// the product) never reach a frame: Chromium resolves every "nav" frame of
// the frameset on the help's own host, below the page.
TEST(Browser, FrameSourcesFromTheQueryStayOnTheHelpsHost) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), helpDir());
    // (lighttpd itself refuses a query with an encoded control character.)
    const char* sources =
        R"js(["index.htm", "//evil.example/p.htm", "///evil.example/p.htm", "/\\evil.example/p.htm",)js"
        R"js( "\\\\evil.example/p.htm", "\\/evil.example/p.htm", "http://evil.example/p.htm",)js"
        R"js( "https:evil.example/p.htm", "HTTP:/\\evil.example/p.htm", "javascript:alert(1)", "/p.htm",)js"
        R"js( "../../../p.htm", "+//evil.example/p.htm", "%2F%2Fevil.example/p.htm"])js";
    runBrowserChecks(server, "browser_frames.py",
                     {"--page", server.url("/cgi-bin/kohwebx.exe/en/prod/Extract/0/frame.htm"), "--sources", sources},
                     "kohwebx_frames.png");
}

}  // namespace
