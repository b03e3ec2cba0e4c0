// kohwebx for a documentation set as browsers and link checkers read it:
// the "Where Am I?" link followed back through Synch, web content types,
// members stored compressed, and the HTTP statuses of error pages.
#include <memory>

#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/helpcgi/KohwebxTest.h"

namespace {

using namespace kohwebxtest;

const std::string kScript = "/cgi-bin/kohwebx.exe";

// The path of a reference resolved against the address of a page (both
// paths of one host; the reference relative, of segments and "..").
std::string resolve(const std::string& page, const std::string& reference) {
    std::vector<std::string> segments;
    std::string directory = page.substr(0, page.rfind('/'));
    for (size_t at = 1; at <= directory.size();) {
        size_t end = directory.find('/', at);
        if (end == std::string::npos) end = directory.size();
        segments.push_back(directory.substr(at, end - at));
        at = end + 1;
    }
    std::string rest = reference;
    bool last = false;
    while (!last) {
        size_t slash = rest.find('/');
        last = slash == std::string::npos;
        std::string segment = rest.substr(0, slash);
        rest = last ? "" : rest.substr(slash + 1);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.push_back("");
        } else {
            segments.push_back(segment);
        }
    }
    std::string out;
    for (const std::string& s : segments) out += "/" + s;
    return out;
}

// The value of the first attribute name="..." after the text marker.
std::string attributeAfter(const std::string& page, const std::string& marker, const std::string& name) {
    size_t at = page.find(marker);
    if (at == std::string::npos) return "";
    at = page.find(name + "=\"", at);
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return page.substr(at, page.find('"', at) - at);
}

// The address links of a page resolve against: its base reference, else
// the address it was requested at.
std::string baseOf(const std::string& page, const std::string& address) {
    std::string base = attributeAfter(page, "<base ", "href");
    if (base.empty()) return address;
    size_t path = base.find('/', std::string("http://").size());
    return base.substr(path);
}

uint32_t recordIdOf(const std::string& toc, const std::string& file) {
    RootNode db(diskFiles(), toc.c_str(), &kNavigationLayout);
    std::unique_ptr<Node> n(db.findByFile(file.c_str(), -1));
    uint32_t id = n ? n->recordId : 0;
    db.close();
    return id;
}

std::map<std::string, std::string> serverVariables(const std::string& pathInfo) {
    return {{"PATH_INFO", pathInfo}, {"SCRIPT_NAME", kScript}, {"SERVER_NAME", "127.0.0.1"}, {"SERVER_PORT", "8080"}};
}

// Every listed page's "Where Am I?" link leads to the product's own Synch
// address for its entry, and the frameset Synch answers shows that page in
// its content frame and that entry in its navigation frame; the link's
// image is the product's synchronisation image. With the web server's
// variables set a rerouted or backslashed page gets a base reference, and
// the link counts from it.
TEST(WhereAmI, TheLinkLeadsBackThroughSynchToThePageEntry) {
    struct Case {
        const char* name;
        const char* request;  // after /en/<product>/
        const char* product;
        const char* lookup;  // the page's lookup name (its entry's file, or "main/" + it)
        const char* entryFile;
    } cases[] = {
        {"top-level page", "Extract/0/page.htm", "web", "main/page.htm", "page.htm"},
        {"top-level page, lower-case command", "extract/0/page.htm", "web", "main/page.htm", "page.htm"},
        {"nested page", "Extract/0/main/docs/deep.htm", "web", "main/docs/deep.htm", "main/docs/deep.htm"},
        {"component page", "Extract/0/extra/topic.htm", "web", "extra/topic.htm", "extra/topic.htm"},
        {"rerouted page", "Extract/0/guide/intro.htm", "web", "main/guide/intro.htm", "main/guide/intro.htm"},
        {"backslashed page", "Extract/0/main\\docs\\deep.htm", "web", "main/docs/deep.htm", "main/docs/deep.htm"},
        {"top-level page of another product", "Extract/0/index.htm", "prod", "main/index.htm", "index.htm"},
        {"nested page of another product", "Extract/0/main/sub/page.htm", "prod", "main/sub/page.htm",
         "main/sub/page.htm"},
    };
    for (const Case& c : cases) {
        std::string toc = helpDir() + (std::string(c.product) == "web" ? "/web/web.toc" : "/prod.toc");
        uint32_t id = recordIdOf(toc, c.entryFile);
        ASSERT_NE(id, 0u) << c.name;
        std::string product = kScript + "/en/" + c.product + "/";
        for (bool server : {false, true}) {
            std::string where = std::string(c.name) + (server ? " (with server variables)" : "");
            std::string pathInfo = std::string("/en/") + c.product + "/" + c.request;
            testsupport::RunResult page = runCgi(server ? serverVariables(pathInfo)
                                                        : std::map<std::string, std::string>{{"PATH_INFO", pathInfo}});
            ASSERT_EQ(page.out.rfind(kExtractedHtml, 0), 0u) << where << "\n" << page.out;
            std::string base = baseOf(page.out, kScript + pathInfo);
            std::string href = attributeAfter(page.out, "<a target=\"_top\"", "href");
            std::string image = attributeAfter(page.out, "<a target=\"_top\"", "src");
            std::string synch = resolve(base, href);
            EXPECT_EQ(synch, product + "Synch/" + std::to_string(id) + "/" + c.lookup) << where << ": " << href;
            std::string command = std::string(c.request).substr(0, std::string(c.request).find('/'));
            EXPECT_EQ(resolve(base, image), product + command + "/0/main/images/ngsynch.gif") << where << ": " << image;
            // Synch's frameset: its frames lead back to the page and its entry.
            testsupport::RunResult frameset = request(synch.substr(kScript.size()));
            ASSERT_EQ(frameset.out.rfind(kHtml, 0), 0u) << where << "\n" << frameset.out;
            EXPECT_EQ(resolve(synch, attributeAfter(frameset.out, "name=\"content\"", "src")),
                      product + "Extract/0/" + c.lookup)
                << where;
            std::string n = std::to_string(id);
            EXPECT_EQ(resolve(synch, attributeAfter(frameset.out, "name=\"nav\"", "src")),
                      product + "Expand/" + n + "/0#" + n)
                << where;
        }
    }
    // The image the links name is served as it is.
    testsupport::RunResult gif = request("/en/web/Extract/0/main/images/ngsynch.gif");
    EXPECT_EQ(gif.out, extracted("image/gif", helpfixture::gifBytes()));
}

// Web formats get their standard types and are written byte for byte (their
// members hold "</head>", where an edited file would get a base reference);
// the types of the original table keep their rows.
TEST(WebFormats, StandardTypesAndUnchangedBytes) {
    struct Case {
        const char* member;
        const char* type;
    } cases[] = {
        {"assets/logo.png", "image/png"},
        {"assets/logo.svg", "image/svg+xml"},
        {"assets/app.js", "text/javascript"},
        {"assets/module.mjs", "text/javascript"},
        {"assets/data.json", "application/json"},
        {"assets/feed.xml", "application/xml"},
        {"assets/favicon.ico", "image/vnd.microsoft.icon"},
        {"assets/font.woff", "font/woff"},
        {"assets/font.woff2", "font/woff2"},
        {"assets/font.ttf", "font/ttf"},
        {"assets/font.otf", "font/otf"},
        {"assets/photo.webp", "image/webp"},
    };
    testsupport::TempDir scratch;
    for (const Case& c : cases) {
        testsupport::RunResult r = runCgi(serverVariables(std::string("/en/web/Extract/0/") + c.member));
        testsupport::RunResult bytes =
            testsupport::runProgram("/usr/bin/unzip", {"-p", helpDir() + "/web/main.zip", c.member});
        ASSERT_FALSE(bytes.out.empty()) << c.member;
        EXPECT_EQ(r.out, extracted(c.type, bytes.out)) << c.member;
        EXPECT_EQ(r.status, 0);
    }
    // Upper-case extensions choose the same rows; ".css" stays text/css and
    // is edited, anything else is text/plain.
    EXPECT_EQ(request("/en/web/Extract/0/assets/LOGO.PNG").out, extracted("image/png", helpfixture::pngBytes()));
    EXPECT_EQ(request("/en/web/Extract/0/assets/style.css").out,
              extracted("text/css", "h1 { color: rgb(0, 128, 0); }\n"));
    EXPECT_EQ(request("/en/prod/Extract/0/notes.txt").out, extracted("text/plain", "plain notes\n"));
}

// A member stored compressed is never sent as its raw bytes.
TEST(CompressedMembers, AnswerAnErrorPage) {
    testsupport::RunResult r = request("/en/web/Extract/0/packed/page.htm");
    EXPECT_EQ(r.out, errorPage(500,
                               "The requested file packed/page.htm is stored compressed in the archive "
                               "./web/packed.zip. The help system reads only members stored without compression."));
    EXPECT_EQ(r.status, 0);
    // Membership still answers through the exit code.
    EXPECT_EQ(request("/kohelp/web/Check/0/packed/page.htm").status, 213);
}

// Error pages keep their bytes and carry the status of what the request
// resolved to; a status goes before a header printed before the error.
TEST(ErrorStatuses, ChosenFromWhatTheRequestResolvedTo) {
    struct Case {
        const char* pathInfo;
        int status;
    } cases[] = {
        {"/en/prod/Extract/0/missing.htm", 404},
        {"/en/nope/Extract/0/a.htm", 404},
        {"/en/prod/Extract/0/nocomp/x.htm", 404},  // no such component, nor such a folder of main
        {"/en/prod/Expand/99999/0", 404},          // after the header of Expand
        {"/en/prod/Synch/99999/main/a.htm", 404},
        {"/en/prod/Extract/0/nothere.pdf", 404},
        {"/en/prod/View/0/0/hello/none.txt", 404},
        {"/en/prod/Extract/0/../secret.txt", 400},
        {"/en/prod/Bogus/0/x", 400},
        {"/a/b/c", 400},
        {"/en/prod/Extract/0/gone/x.htm", 500},    // a component archive that is not there
        {"/en/prod/Extract/0/notzip/x.htm", 500},  // one that is no archive
        {"/en/prod/View/0/0/hello/bell.txt", 500},
    };
    for (const Case& c : cases) {
        testsupport::RunResult r = request(c.pathInfo);
        EXPECT_EQ(r.out.rfind(statusLine(c.status) + kHtml, 0), 0u) << c.pathInfo << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.pathInfo;
    }
    // Pages that are no errors carry no status line.
    EXPECT_EQ(request("/en/prod/Extract/0/index.htm").out.rfind(kExtractedHtml, 0), 0u);
    for (const char* ok : {"/en/prod/Readme/0/0/proj.bpj;x", "/en/prod/Expand/0/0"})
        EXPECT_EQ(request(ok).out.rfind(kHtml, 0), 0u) << ok;
}

}  // namespace
