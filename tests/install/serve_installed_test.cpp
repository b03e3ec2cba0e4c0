// The whole road: the sample product (samples/make_sample_product.py)
// installed by kohcfg, then served by kohwebx, run directly with a CGI
// environment and behind lighttpd.
#include "tests/install/InstallTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace installtest;

// The help directory: kohelp.cfg, kohwebx.cat and the product "halhelp"
// installed from the sample archives (built once per test program).
class ServeInstalled : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        help = new testsupport::TempDir;
        testsupport::RunResult made = testsupport::runProgram(
            "/usr/bin/python3", {std::string(KOH_SAMPLES) + "/make_sample_product.py", help->file("halhelp")});
        ASSERT_EQ(made.status, 0) << made.err;
        testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), help->file("kohwebx.cat")});
        testsupport::RunOptions o;
        o.cwd = help->path();
        o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS"};
        installed = new RunResult(testsupport::runProgram(testsupport::binPath("kohcfg"),
                                                          {"install", "/wdir", "halhelp", "/quiet"}, o));
    }
    static void TearDownTestSuite() {
        delete installed;
        delete help;
    }
    void SetUp() override {
        ASSERT_EQ(installed->status, 0) << installed->out;
        ASSERT_EQ(installed->out, "");
    }
    static RunResult cgi(const std::string& pathInfo) {
        testsupport::RunOptions o;
        o.cwd = help->path();
        o.cleanEnv = true;
        o.setEnv = {{"PATH_INFO", pathInfo}, {"SCRIPT_NAME", "/cgi-bin/kohwebx.exe"}, {"REQUEST_METHOD", "GET"}};
        return testsupport::runProgram(testsupport::binPath("kohwebx"), {}, o);
    }
    static std::string member(const std::string& archive, const std::string& name) {
        return testsupport::runProgram("/usr/bin/unzip", {"-p", help->file("halhelp/" + archive), name}).out;
    }
    static testsupport::TempDir* help;
    static RunResult* installed;
};

testsupport::TempDir* ServeInstalled::help = nullptr;
RunResult* ServeInstalled::installed = nullptr;

TEST_F(ServeInstalled, TheTableOfContentsListsBothComponents) {
    RunResult top = cgi("/en_us/halhelp/Expand/0/0");
    EXPECT_EQ(top.status, 1);
    EXPECT_EQ(top.out.rfind("Content-type: text/html\n\n<html><head><title>Contents</title></head>\n", 0), 0u) << top.out;
    EXPECT_NE(top.out.find(">Getting Started</td>"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find(">Reference</td>"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("src=\"../../Extract/0/main/images/ngcacrar.gif\""), std::string::npos);

    // The first book opened: main's pages, with guide's entries placed after
    // "Installing" by the merge.
    RunResult book = cgi("/en_us/halhelp/Expand/1/0");
    size_t intro = book.out.find("href=\"../../Extract/0/main/intro.htm\">Introduction</a>");
    size_t install = book.out.find("href=\"../../Extract/0/main/install.htm\">Installing</a>");
    size_t tutorial = book.out.find("href=\"../../Extract/0/guide/tutorial.htm\">Tutorial</a>");
    size_t tips = book.out.find("href=\"../../Extract/0/guide/tips.htm\">Tips</a>");
    ASSERT_NE(tips, std::string::npos) << book.out;
    EXPECT_LT(intro, install);
    EXPECT_LT(install, tutorial);
    EXPECT_LT(tutorial, tips);
}

TEST_F(ServeInstalled, PagesImagesAndTheSearchForm) {
    RunResult page = cgi("/en_us/halhelp/Extract/0/guide/tutorial.htm");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.out.rfind("Content-type: text/html\n\n<html><head><title>Tutorial</title></head>", 0), 0u) << page.out;
    size_t synch = page.out.find("<a target=\"_top\" href=\"../../../Synch/");
    ASSERT_NE(synch, std::string::npos) << page.out;
    EXPECT_NE(page.out.find("/guide/tutorial.htm\"><img src=\"../main/images/ngsynch.gif\""), std::string::npos);

    // The "Where Am I?" link opens the book's frameset at the page.
    std::string id = page.out.substr(synch + 38, page.out.find('/', synch + 38) - synch - 38);
    RunResult frames = cgi("/en_us/halhelp/Synch/" + id + "/guide/tutorial.htm");
    EXPECT_NE(frames.out.find("src=\"../../../Expand/" + id + "/0#" + id + "\""), std::string::npos) << frames.out;
    EXPECT_NE(frames.out.find("src=\"../../../Extract/0/guide/tutorial.htm\""), std::string::npos) << frames.out;

    RunResult image = cgi("/en_us/halhelp/Extract/0/main/images/ngdoc.gif");
    EXPECT_EQ(image.out, "Content-type: image/gif\n\n" + member("main.zip", "images/ngdoc.gif"));
    EXPECT_EQ(image.out.substr(25, 6), "GIF89a");

    // The search form was rewritten on disk with the installed indexes.
    RunResult form = cgi("/en_us/halhelp/Extract/0/main/hgssrch.htm");
    EXPECT_NE(form.out.find("<input type=hidden name=SelectIndex value=halsmain>\r\n"
                            "        <input type=hidden name=SelectIndex value=halsguid>"),
              std::string::npos)
        << form.out;
    EXPECT_EQ(form.out.find("value=oldindex"), std::string::npos);
}

TEST_F(ServeInstalled, BehindLighttpd) {
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), help->path());
    ASSERT_TRUE(server.running()) << server.errorLog();
    testsupport::HttpResponse frameset = server.get("/cgi-bin/kohwebx.exe/en_us/halhelp/Extract/0/main/frame.htm");
    EXPECT_EQ(frameset.status, 200);
    EXPECT_EQ(frameset.body, member("main.zip", "frame.htm"));
    testsupport::HttpResponse nav = server.get("/cgi-bin/kohwebx.exe/en_us/halhelp/Expand/0/0");
    EXPECT_EQ(nav.status, 200);
    EXPECT_EQ(nav.header("Content-type"), "text/html");
    EXPECT_NE(nav.body.find(">Getting Started</td>"), std::string::npos) << nav.body;
    testsupport::HttpResponse gif = server.get("/cgi-bin/kohwebx.exe/en_us/halhelp/Extract/0/main/images/ngsynch.gif");
    EXPECT_EQ(gif.header("Content-type"), "image/gif");
    EXPECT_EQ(gif.body, member("main.zip", "images/ngsynch.gif"));
}

}  // namespace
