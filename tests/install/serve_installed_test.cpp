// The whole road: the sample product (samples/make_sample_product.py)
// installed by kohcfg, then served by kohwebx, run directly with a CGI
// environment and behind lighttpd.
#include <atomic>
#include <memory>
#include <thread>

#include "tests/install/InstallTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace installtest;

// kohcfg run in the help directory with a plain environment.
RunResult kohcfgIn(const testsupport::TempDir& help, const std::vector<std::string>& args) {
    testsupport::RunOptions o;
    o.cwd = help.path();
    o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS"};
    return testsupport::runProgram(testsupport::binPath("kohcfg"), args, o);
}

// The sample product made in help and installed there, with the catalog.
RunResult installSample(const testsupport::TempDir& help) {
    testsupport::RunResult made = testsupport::runProgram(
        "/usr/bin/python3", {std::string(KOH_SAMPLES) + "/make_sample_product.py", help.file("halhelp")});
    if (made.status != 0) return made;
    testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), help.file("kohwebx.cat")});
    return kohcfgIn(help, {"install", "/wdir", "halhelp", "/quiet"});
}

// The help directory: kohelp.cfg, kohwebx.cat and the product "halhelp"
// installed from the sample archives (built once per test program).
class ServeInstalled : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        help = std::make_unique<testsupport::TempDir>();
        installed = std::make_unique<RunResult>(installSample(*help));
    }
    static void TearDownTestSuite() {
        installed.reset();
        help.reset();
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
    static std::unique_ptr<testsupport::TempDir> help;
    static std::unique_ptr<RunResult> installed;
};

std::unique_ptr<testsupport::TempDir> ServeInstalled::help;
std::unique_ptr<RunResult> ServeInstalled::installed;

TEST_F(ServeInstalled, TheTableOfContentsListsBothComponents) {
    RunResult top = cgi("/en_us/halhelp/Expand/0/0");
    EXPECT_EQ(top.status, 1);
    // The template declares the encoding its titles come in.
    EXPECT_EQ(top.out.rfind(
                  "Content-type: text/html\n\n<html><head><meta charset=\"utf-8\"><title>Contents</title></head>\n", 0),
              0u)
        << top.out;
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
    EXPECT_EQ(page.out.rfind("Content-type: text/html\nContent-Length: ", 0), 0u) << page.out;
    EXPECT_NE(page.out.find("\n\n<html><head><meta charset=\"utf-8\"><title>Tutorial</title></head>"),
              std::string::npos)
        << page.out;
    size_t synch = page.out.find("<a target=\"_top\" href=\"../../../Synch/");
    ASSERT_NE(synch, std::string::npos) << page.out;
    EXPECT_NE(page.out.find("/guide/tutorial.htm\"><img src=\"../main/images/ngsynch.gif\""), std::string::npos);

    // The "Where Am I?" link opens the book's frameset at the page.
    std::string id = page.out.substr(synch + 38, page.out.find('/', synch + 38) - synch - 38);
    RunResult frames = cgi("/en_us/halhelp/Synch/" + id + "/guide/tutorial.htm");
    EXPECT_NE(frames.out.find("src=\"../../../Expand/" + id + "/0#" + id + "\""), std::string::npos) << frames.out;
    EXPECT_NE(frames.out.find("src=\"../../../Extract/0/guide/tutorial.htm\""), std::string::npos) << frames.out;

    RunResult image = cgi("/en_us/halhelp/Extract/0/main/images/ngdoc.gif");
    const std::string gif = member("main.zip", "images/ngdoc.gif");
    EXPECT_EQ(image.out, "Content-type: image/gif\nContent-Length: " + std::to_string(gif.size()) + "\n\n" + gif);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");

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

// Readers behind lighttpd while kohcfg regenerates the product again and
// again: each file is put in place whole, so every response equals the one
// taken before the regens (a regen here changes nothing).
TEST(ServeWhileRegenerating, EveryResponseEqualsItsReference) {
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::TempDir help;
    RunResult installed = installSample(help);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    // The first regen rewrites the search form as every later one does.
    ASSERT_EQ(kohcfgIn(help, {"regen", "/prod", "halhelp", "/quiet"}).status, 0);
    testsupport::WebServer server(testsupport::binPath("kohwebx"), help.path());
    ASSERT_TRUE(server.running()) << server.errorLog();

    const std::string base = "/cgi-bin/kohwebx.exe/en_us/halhelp/";
    const std::vector<std::string> paths = {
        "Expand/0/0",
        "Expand/1/0",
        "Expand/14/0",
        "Expand/22/0",
        "ExpComp/12/0",
        "ExpComp/17/22",
        "Synch/22/guide/tutorial.htm",
        "Extract/0/guide/tutorial.htm",
        "Extract/0/main/intro.htm",
        "Extract/0/main/hgssrch.htm",
    };
    auto seen = [](const testsupport::HttpResponse& r) {
        return std::to_string(r.status) + " " + r.header("Content-type") + "\n" + r.body;
    };
    std::vector<std::string> reference;
    for (const std::string& p : paths) reference.push_back(seen(server.get(base + p)));
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(reference[i].rfind("200 ", 0), 0u) << paths[i] << reference[i];
    // The page carries its "Where Am I?" link, the book its entries.
    EXPECT_NE(reference[7].find("/Synch/22/guide/tutorial.htm\"><img src=\"../main/images/ngsynch.gif\""),
              std::string::npos);
    EXPECT_NE(reference[1].find(">Tutorial</a>"), std::string::npos);

    // Each client makes at least 15 requests and goes on until three regens
    // have ended (200 at most); the regens go on until the clients are done.
    std::atomic<int> regens{0}, failedRegens{0}, clientsDone{0}, requests{0};
    const int clients = 4;
    std::thread regenerator([&] {
        while (clientsDone.load() < clients) {
            if (kohcfgIn(help, {"regen", "/prod", "halhelp", "/quiet"}).status != 0) ++failedRegens;
            ++regens;
        }
    });
    std::vector<std::vector<std::string>> wrong(clients);
    std::vector<std::thread> readers;
    for (int c = 0; c < clients; ++c) {
        readers.emplace_back([&, c] {
            for (int n = 0; n < 200 && (n < 15 || regens.load() < 3); ++n) {
                size_t i = static_cast<size_t>(n + c * 3) % paths.size();
                std::string got = seen(server.get(base + paths[i]));
                ++requests;
                if (got != reference[i]) wrong[c].push_back(paths[i] + "\n" + got);
            }
            ++clientsDone;
        });
    }
    for (std::thread& t : readers) t.join();
    regenerator.join();
    EXPECT_GE(regens.load(), 3);
    EXPECT_EQ(failedRegens.load(), 0);
    for (int c = 0; c < clients; ++c)
        EXPECT_TRUE(wrong[c].empty()) << wrong[c].size() << " wrong of " << requests.load()
                                      << ", first: " << wrong[c][0];
}

}  // namespace
