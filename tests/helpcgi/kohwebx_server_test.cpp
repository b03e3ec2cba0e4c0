// kohwebx behind a real web server (lighttpd), as the browser reaches it:
// raw HTTP status, headers and bodies.
#include <memory>

#include "tests/helpcgi/KohwebxTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace kohwebxtest;

// Runs the built kohwebx under a real web server and checks the status, Content-type and body that
// come back over HTTP. The fixture tests share one lighttpd, started once for the suite and held
// in a static pointer; each goes through get, which puts the script's address before the request.
// The nginx test stands apart from the fixture: it starts its own lighttpd and nginx on the same
// help directory, sends both the same table of requests and compares the answers with the table
// and with each other. Where the servers are not installed the tests are skipped.
class BehindLighttpd : public ::testing::Test {
protected:
    // Returning early leaves server null; SetUp skips on the same condition, so no test body then
    // runs.
    static void SetUpTestSuite() {
        if (!testsupport::haveLighttpd()) return;
        server = std::make_unique<testsupport::WebServer>(testsupport::binPath("kohwebx"), helpDir());
    }
    static void TearDownTestSuite() { server.reset(); }
    // A skip or a failed assertion here keeps the test body from running, which is what lets get
    // use server unchecked.
    void SetUp() override {
        if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
        ASSERT_TRUE(server && server->running()) << (server ? server->errorLog() : "");
    }
    // The request is joined on as it stands, so it must begin with "/" and carry its own percent
    // escapes.
    testsupport::HttpResponse get(const std::string& request) const {
        return server->get("/cgi-bin/kohwebx.exe" + request);
    }
    static std::unique_ptr<testsupport::WebServer> server;
};

std::unique_ptr<testsupport::WebServer> BehindLighttpd::server;

TEST_F(BehindLighttpd, ImagesAreByteIdentical) {
    testsupport::HttpResponse r = get("/en/prod/Extract/0/main/images/ngsynch.gif");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-type"), "image/gif");
    EXPECT_EQ(r.body, helpfixture::gifBytes());
    r = get("/kohelp/prod/Extract/0/images/photo.jpg");
    EXPECT_EQ(r.header("Content-type"), "image/jpeg");
    // The length 11 is needed because the bytes hold zeros: without it the string would end after
    // the first four.
    EXPECT_EQ(r.body, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
}

TEST_F(BehindLighttpd, PageWithSynchronisationLink) {
    testsupport::HttpResponse r = get("/en/prod/Extract/0/main/sub/page.htm");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-type"), "text/html");
    // Four ".." climb from Extract/0/main/sub to /en/prod/, giving
    // /en/prod/Synch/10/main/sub/page.htm; the image's two lead to
    // Extract/0/main/images/ngsynch.gif.
    EXPECT_EQ(r.body,
              "<html><head><title>Sub</title></head><body><!--synch--><a target=\"_top\" "
              "href=\"../../../../Synch/10/main/sub/page.htm\"><img src=\"../../main/images/ngsynch.gif\" align=right "
              "alt=\"Where Am I?\" border=0></a>\n<p>sub</p></body></html>\n");
}

TEST_F(BehindLighttpd, BackslashRequestGetsBaseReference) {
    // %5C is an encoded backslash, so a browser sees one last segment and would resolve relative
    // links against Extract/0/; the base reference names the page with slashes instead.
    testsupport::HttpResponse r = get("/en/prod/Extract/0/main%5Csub%5Cpage.htm");
    EXPECT_EQ(r.status, 200);
    std::string base = "<base href=\"http://127.0.0.1:" + std::to_string(server->port()) +
                       "/cgi-bin/kohwebx.exe/en/prod/Extract/0/main/sub/page.htm\"></head>";
    EXPECT_NE(r.body.find(base), std::string::npos) << r.body;
}

TEST_F(BehindLighttpd, ErrorPage) {
    testsupport::HttpResponse r = get("/en/prod/Extract/0/missing.htm");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.header("Content-type"), "text/html");
    EXPECT_EQ(r.body, std::string(kPageHeader) + "The requested file was not found in the database.\n");
    r = get("/en/nothing/Expand/0/0");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body,
              std::string(kPageHeader) + "The specified product <b>nothing</b> is not known to the help system.\n");
}

TEST_F(BehindLighttpd, SynchFramesetAndQuery) {
    testsupport::HttpResponse r = get("/en/prod/Synch/10/main/sub/page.htm");
    EXPECT_EQ(r.status, 200);
    // Resolved against the Synch address, this is /en/prod/Expand/10/0#10: the entry number 10 is
    // carried over from the request.
    EXPECT_NE(r.body.find("src=\"../../../../Expand/10/0#10\""), std::string::npos) << r.body;
    // The value of r becomes the content frame's file and that of b its fragment, hence
    // index.htm#intro.
    r = get("/en/prod/Extract/0/framed.htm?b=intro+r=index.htm");
    EXPECT_NE(r.body.find("<frame name=\"content\" src=\"index.htm#intro\">"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("href=\"Expand/6/0#6\""), std::string::npos) << r.body;
}

TEST_F(BehindLighttpd, TraversalStaysInside) {
    // lighttpd folds ".." and decodes %XX before kohwebx sees the path; what
    // arrives is refused or names a file of the help data.
    for (const char* path : {"/en/prod/View/0/0/hello/..%5C..%5Csecret.txt", "/en/prod/View/0/0/%2E%2E/secret.txt",
                             "/en/prod/Extract/0/main/..%5C..%5Csecret.txt"}) {
        testsupport::HttpResponse r = get(path);
        // The status is left open because either a refusal or a file of the help data is
        // acceptable; only this text must not appear.
        EXPECT_EQ(r.body.find("outside the samples"), std::string::npos) << path;
    }
}

}  // namespace

namespace {

using namespace kohwebxtest;

// The same requests behind nginx with fcgiwrap give the same statuses, types
// and bodies as behind lighttpd (the port, in base references, aside).
TEST(BehindNginx, AnswersAsBehindLighttpd) {
    // There is no fixture here, so the test makes the check itself, before starting either server.
    if (!testsupport::haveLighttpd() || !testsupport::haveNginx())
        GTEST_SKIP() << "lighttpd, nginx or fcgiwrap is not installed";
    testsupport::WebServer lighttpd(testsupport::binPath("kohwebx"), helpDir());
    testsupport::WebServer nginx(testsupport::binPath("kohwebx"), helpDir(), testsupport::WebServer::kNginx);
    ASSERT_TRUE(lighttpd.running()) << lighttpd.errorLog();
    ASSERT_TRUE(nginx.running()) << nginx.errorLog();
    struct Case {
        std::string request;  // after /cgi-bin/kohwebx.exe
        int status;
        const char* type;
    } cases[] = {
        {"/en/prod/Extract/0/main/images/ngsynch.gif", 200, "image/gif"},
        {"/kohelp/prod/Extract/0/images/photo.jpg", 200, "image/jpeg"},
        {"/en/prod/Extract/0/main/sub/page.htm", 200, "text/html"},
        {"/en/prod/Extract/0/main%5Csub%5Cpage.htm", 200, "text/html"},
        {"/en/prod/Extract/0/framed.htm?b=intro+r=index.htm", 200, "text/html"},
        {"/en/prod/Extract/0/framed.htm?b=here+f=content+x=" + std::string(3000, 'q'), 200, "text/html"},
        {"/en/prod/Synch/10/main/sub/page.htm", 200, "text/html"},
        {"/en/prod/Expand/0/0", 200, "text/html"},
        {"/en/prod/ExpComp/8/5", 200, "text/html"},
        {"/en/web/Extract/0/page.htm", 200, "text/html"},
        {"/en/web/Extract/0/assets/style.css", 200, "text/css"},
        {"/en/web/Extract/0/assets/app.js", 200, "text/javascript"},
        {"/en/web/Extract/0/assets/logo.png", 200, "image/png"},
        {"/en/web/Extract/0/assets/logo.svg", 200, "image/svg+xml"},
        {"/en/web/Extract/0/assets/font.woff2", 200, "font/woff2"},
        {"/en/prod/Extract/0/missing.htm", 404, "text/html"},
        {"/en/nothing/Expand/0/0", 404, "text/html"},
        {"/en/prod/Expand/99999/0", 404, "text/html"},
        {"/en/prod/Bogus/0/x", 400, "text/html"},
        {"/en/prod/View/0/0/hello/..%5C..%5Csecret.txt", 400, "text/html"},
        {"/en/prod/Extract/0/gone/x.htm", 500, "text/html"},
        {"/en/web/Extract/0/packed/page.htm", 500, "text/html"},
    };
    // Base references hold the port, which differs between the two servers. With port 8080,
    // ":8080/" becomes ":PORT/"; the colon and slash keep the same digits elsewhere in a page
    // untouched.
    auto withoutPort = [](std::string body, int port) {
        std::string p = ":" + std::to_string(port) + "/";
        // The search resumes at the replacement, which holds no digits and so cannot match again;
        // the loop therefore ends.
        for (size_t at = body.find(p); at != std::string::npos; at = body.find(p, at))
            body.replace(at, p.size(), ":PORT/");
        return body;
    };
    for (const Case& c : cases) {
        std::string path = "/cgi-bin/kohwebx.exe" + c.request;
        testsupport::HttpResponse a = lighttpd.get(path);
        testsupport::HttpResponse b = nginx.get(path);
        // Keeps the request with 3000 filler characters from flooding a failure message.
        std::string what = c.request.substr(0, 80);
        EXPECT_EQ(a.status, c.status) << what;
        EXPECT_EQ(b.status, c.status) << what << "\n" << nginx.errorLog();
        EXPECT_EQ(a.header("Content-type"), c.type) << what;
        EXPECT_EQ(b.header("Content-type"), c.type) << what;
        // Two empty bodies would pass the comparison below.
        EXPECT_FALSE(a.body.empty()) << what;
        EXPECT_EQ(withoutPort(b.body, nginx.port()), withoutPort(a.body, lighttpd.port())) << what;
    }
}

}  // namespace
