// kohwebx run directly with a CGI environment, as the web server runs it:
// whole responses and exit codes.
#include "tests/helpcgi/KohwebxTest.h"
#include "tests/support/WebServer.h"

namespace {

using namespace kohwebxtest;

struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string expected;  // "." stands for the help directory
    int status;
};

std::string synchLink(const char* up, const char* id, const char* name, const char* imageUp) {
    return std::string("<a target=\"_top\" href=\"") + up + "Synch/" + id + "/" + name + "\"><img src=\"" + imageUp +
           "main/images/ngsynch.gif\" align=right alt=\"Where Am I?\" border=0></a>";
}

const std::string kIndexPage = "<html><head><title>P</title></head><body>\n<h1>Page</h1>\n</body></html>\n";

std::vector<Case> cases() {
    const std::string server = "/cgi-bin/kohwebx.exe";
    return {
        {"BlankRequest", {}, errorPage(400, "The CGI received a blank request"), 0},
        {"TooFewParts",
         {{"PATH_INFO", "/a/b/c/d"}},
         errorPage(400, "The CGI received a request it did not recognize. The request was:<br>a/b/c/d"),
         0},
        {"EmptyPathInfo",
         {{"PATH_INFO", ""}},
         errorPage(400, "The CGI received a request it did not recognize. The request was:<br>"),
         0},
        {"LowerCaseCheckIsNoCommand",
         {{"PATH_INFO", "/x/prod/check/0/p.htm"}},
         errorPage(400, "The CGI received a request it did not recognize. The request was:<br>check"),
         0},
        {"CommandWordIsEscaped",
         {{"PATH_INFO", "/x/prod/Zap<script>/0/p"}},
         errorPage(400, "The CGI received a request it did not recognize. The request was:<br>Zap&lt;script&gt;"),
         0},
        {"VersionByLetters", {{"PATH_INFO", "/x/y/Verbose/0/p"}}, "kohwebx.exe: 1.2.2.1\n", 0},
        {"VersionWithServerVariable",
         {{"PATH_INFO", "/x/y/Version/0/p"}, {"DOCUMENT_ROOT", "/srv"}},
         "Content-type: text/plain\n\nkohwebx.exe: 1.2.2.1\n",
         0},
        {"UnknownProduct",
         {{"PATH_INFO", "/en/no<b>pe/Extract/0/a.htm"}},
         errorPage(404, "The specified product <b>no&lt;b&gt;pe</b> is not known to the help system."),
         0},
        {"PathsCommand", {{"PATH_INFO", "/en/prod/Paths/0/x"}}, "", 1},
        // Extract: pages with the synchronisation link, disk first.
        {"ExtractListedPage",
         {{"PATH_INFO", "/en/prod/extract/0/index.htm"}},
         extractedPage("<html><head><title>P</title></head><body>" + synchLink("../../", "6", "main/index.htm", "") +
                       "\n<h1>Page</h1>\n</body></html>\n"),
         0},
        {"ExtractFromDisk",
         {{"PATH_INFO", "/en/prod/Extract/0/disk.htm"}},
         extractedPage("<html><head></head><body>disk page</body></html>\n"),
         0},
        {"SynchCommentSite",
         {{"PATH_INFO", "/en/prod/Extract/0/main/sub/page.htm"}},
         extractedPage("<html><head><title>Sub</title></head><body><!--synch-->" +
                       synchLink("../../../../", "10", "main/sub/page.htm", "../../") + "\n<p>sub</p></body></html>\n"),
         0},
        {"UpperCaseBodySite",
         {{"PATH_INFO", "/en/prod/Extract/0/chap.htm"}},
         extractedPage("<html><head><title>C</title></head><BODY BGCOLOR=white>" +
                       synchLink("../../", "14", "main/chap.htm", "") + "\n<p>chapter</p></BODY></html>\n"),
         0},
        {"BackslashesGiveBaseReference",
         {{"PATH_INFO", "/en/prod/Extract/0/main\\sub\\page.htm"},
          {"SERVER_NAME", "localhost"},
          {"SERVER_PORT", "8080"},
          {"SCRIPT_NAME", server}},
         extractedPage("<html><head><title>Sub</title><base "
                       "href=\"http://localhost:8080/cgi-bin/kohwebx.exe/en/prod/Extract/0/main/sub/page.htm\"></"
                       "head><body><!--synch-->" +
                       synchLink("../../../../", "10", "main/sub/page.htm", "../../") + "\n<p>sub</p></body></html>\n"),
         0},
        {"PortEightyIsLeftOut",
         {{"PATH_INFO", "/en/prod/Extract/0/other/page.htm"},
          {"SERVER_NAME", "help.example"},
          {"SERVER_PORT", "80"},
          {"DOCUMENT_URI", "/cgi-bin/kohwebx.exe/en/prod/Extract/0/other/page.htm"}},
         extractedPage(
             "<html><head><title>Other</title><base "
             "href=\"http://help.example/cgi-bin/kohwebx.exe/en/prod/Extract/0/main/other/page.htm\"></head><body>\n"
             "<h3>Other</h3></body></html>\n"),
         0},
        {"HostThatIsNotPlainGetsNoBase",
         {{"PATH_INFO", "/en/prod/Extract/0/other/page.htm"},
          {"SERVER_NAME", "x\"><script>"},
          {"SERVER_PORT", "80"},
          {"SCRIPT_NAME", server}},
         extractedPage("<html><head><title>Other</title></head><body>\n<h3>Other</h3></body></html>\n"),
         0},
        {"DocumentAddressIsEncoded",
         {{"PATH_INFO", "/en/prod/Extract/0/other/page.htm"},
          {"SERVER_NAME", "localhost"},
          {"SERVER_PORT", "81"},
          {"DOCUMENT_URI", "/a\"b/c/d/e/f/g/h"}},
         extractedPage("<html><head><title>Other</title><base "
                       "href=\"http://localhost:81/a%22b/c/d/e/f/0/main/other/page.htm\"></"
                       "head><body>\n<h3>Other</h3></body></html>\n"),
         0},
        {"Stylesheet",
         {{"PATH_INFO", "/en/prod/Extract/0/style.css"}},
         extracted("text/css", "body { color: black }\n"),
         0},
        {"PlainText", {{"PATH_INFO", "/en/prod/Extract/0/notes.txt"}}, extracted("text/plain", "plain notes\n"), 0},
        {"MissingMember",
         {{"PATH_INFO", "/en/prod/Extract/0/missing.htm"}},
         errorPage(404, "The requested file was not found in the database."),
         0},
        {"PdfFromTheSecondDirectory",
         {{"PATH_INFO", "/en/prod/Extract/0/manual.pdf"}},
         extracted("application/pdf", "%PDF-1.4 manual\n"),
         0},
        {"PdfNowhere",
         {{"PATH_INFO", "/en/prod/Extract/0/nothere.pdf"}},
         errorPage(404,
                   "The requested PDF file nothere.pdf could not be found. The following locations were searched:\n"
                   "<ul><li>./main.zip</li>\n<li>./pdf/nothere.pdf</li>\n<li>./nothere.pdf</li>\n"
                   "<li>./ro/pdf/nothere.pdf</li>\n<li>./ro/nothere.pdf</li>\n</ul>"),
         0},
        {"MemberMissingInComponent",
         {{"PATH_INFO", "/en/prod/Extract/0/comp/x.htm"}},
         errorPage(404, "The requested file was not found in the database."),
         0},
        {"ComponentArchiveMissing",
         {{"PATH_INFO", "/en/prod/Extract/0/gone/x.htm"}},
         errorPage(500, "The CGI was unable to open the database. The full pathname searched was ./nowhere/gone.zip."),
         0},
        {"FrameRewrite",
         {{"PATH_INFO", "/en/prod/Extract/0/framed.htm"}, {"QUERY_STRING", "b=intro+r=index.htm"}},
         extractedPage("<html><head></head><body><frame name=\"content\" src=\"index.htm#intro\"><a "
                       "href=\"Expand/6/0#6\">nav</a></body></html>\n"),
         0},
        {"FrameRewriteFromPathQuery",
         {{"PATH_INFO", "/en/prod/Extract/0/framed.htm?b=x%22y+f=content#frag"}},
         extractedPage("<html><head></head><body><frame name=\"content\" src=\"start.htm#x%2522y\"><a "
                       "href=\"Expand/root/Getting+Started\">nav</a></body></html>\n"),
         0},
        // A topic with a scheme is no frame source of the product: it is
        // ignored as an unknown key is, and the frame keeps its page.
        {"FrameTopicCannotBeAScript",
         {{"PATH_INFO", "/en/prod/Extract/0/framed.htm"}, {"QUERY_STRING", "b=a+r=javascript:alert(1)"}},
         extractedPage("<html><head></head><body><frame name=\"content\" src=\"start.htm#a\"><a "
                       "href=\"Expand/root/Getting+Started\">nav</a></body></html>\n"),
         0},
        // NLS products: the language chosen without case, else en_US.
        {"LanguageWithoutCase",
         {{"PATH_INFO", "/DE_de/nls/Extract/0/index.htm"}},
         extractedPage("<html><body>" + synchLink("../../", "1", "main/index.htm", "") + "de_DE</body></html>\n"),
         0},
        {"LanguageFallback",
         {{"PATH_INFO", "/kohelp/nls/Extract/0/index.htm"}},
         extractedPage("<html><body>" + synchLink("../../", "1", "main/index.htm", "") + "en_US</body></html>\n"),
         0},
        // Navigation frames.
        {"SynchFrameset",
         {{"PATH_INFO", "/en/prod/Synch/10/main/sub/page.htm"}},
         std::string(kHtml) +
             "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" src=\"../../../../Extract/0/banner.htm\">"
             "<frame name=\"nav\" src=\"../../../../Expand/10/0#10\"><frame name=\"content\" "
             "src=\"../../../../Extract/0/main/sub/page.htm\"></frameset></html>\n",
         1},
        {"SynchOfAnEntryWithoutBook",
         {{"PATH_INFO", "/en/prod/Synch/1/main/frame.htm"}},
         errorPage(
             404,
             "The navigation database did not specify a frameset file to use for\nsynchronizing the file frame.htm"),
         0},
        {"ExpandUnknownEntry",
         {{"PATH_INFO", "/en/prod/Expand/99999/0"}},
         errorPage(404, "The specified table-of-contents entry could not be found."),
         0},
        {"ExpandUnknownProduct",
         {{"PATH_INFO", "/en/none/Expand/0/0"}},
         errorPage(404, "The specified product <b>none</b> is not known to the help system."),
         0},
        // Samples.
        {"ViewText",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/hello.cpp"}},
         "Content-type: text/plain\nContent-Length: 25\n\nint main() { return 0; }\n",
         0},
        {"ViewUnprintable",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/bell.txt"}},
         errorPage(500, "The file you selected contains unprintable characters."),
         0},
        {"ViewGif",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/bell.gif"}},
         "Content-type: image/gif\nContent-Length: 6\n\nding\x07\n",
         0},
        {"ViewCssIsPlain",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/style.css"}},
         "Content-type: text/plain\nContent-Length: 6\n\np { }\n",
         0},
        {"ViewEmpty",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/empty.txt"}},
         errorPage(404, "The file you selected was empty."),
         0},
        {"ViewMissing",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/none.txt"}},
         errorPage(404, "The file you selected could not be found.  It may have been erased."),
         0},
        {"ViewDirectory",
         {{"PATH_INFO", "/en/prod/View/0/0/hello/src"}},
         errorPage(404, "The file you selected could not be found.  It may have been erased."),
         0},
        {"ViewWithoutSamples",
         {{"PATH_INFO", "/en/nls/View/0/0/a.txt"}},
         errorPage(404, "The help system could not determine the sample directory for product nls."),
         0},
        {"Readme",
         {{"PATH_INFO", "/en/prod/Readme/0/0/proj.bpj;samples/hel<lo"}},
         std::string(kHtml) +
             "<html><head><title>Work with a Sample Project</title></head>\n<body bgcolor=\"#FFFFFF\"><p>If you want "
             "to "
             "work with this sample project, you \nfirst need to copy the sample files to a directory you have write "
             "access to. Create \na directory with write access, then copy the contents of the following directories "
             "to \nthat directory and corresponding subdirectories:</p>\n<pre>.\\samples\\/samples\\hel&lt;lo</pre>\n"
             "<p>You can then load the sample project by doing the following:</p>\n<ol>\n<li>Start the Corlune C++ "
             "IDE</li>\n<li>Open the proj.bpj project configuration file, which is located in\nfirst directory you "
             "copied to above.</li>\n</ol>\n</body></html>\n",
         0},
    };
}

std::string expand(std::string s) {
    s = withDir(s);
    std::string bs = helpDir();
    for (char& c : bs)
        if (c == '/') c = '\\';
    for (size_t at = s.find("@DIRBS@"); at != std::string::npos; at = s.find("@DIRBS@", at)) s.replace(at, 7, bs);
    return s;
}

class Responses : public ::testing::TestWithParam<Case> {};

TEST_P(Responses, WholeResponseAndStatus) {
    const Case& c = GetParam();
    testsupport::RunResult r = runCgi(c.env);
    EXPECT_EQ(r.out, expand(c.expected));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Kohwebx, Responses, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Kohwebx, VersionArgumentWithoutServer) {
    testsupport::RunResult r = runCgi({}, {"Version"});
    EXPECT_EQ(r.out, "kohwebx.exe: 1.2.2.1\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Kohwebx, ArgumentsJoinedByBlanks) {
    testsupport::RunResult r = runCgi({}, {"/en/prod/Extract/0/no", "such.htm"});
    EXPECT_EQ(r.out, errorPage(404, "The requested file was not found in the database."));
}

TEST(Kohwebx, FragmentIsCutBeforeTheQuery) {
    // "#" is cut first, so the query is lost and the page is not rewritten.
    testsupport::RunResult r = request("/en/prod/Extract/0/framed.htm#x?b=intro");
    EXPECT_NE(r.out.find("src=\"start.htm#old\""), std::string::npos) << r.out;
}

// Over-long parts are refused with their error page, never cut. The limit
// on the query the program builds from a "?" of its request does not hold
// for a QUERY_STRING that the web server set, which has a bound of its own.
TEST(Kohwebx, LongRequestsAreRefused) {
    std::string base = "/en/prod/Extract/0/";
    std::string fits = base + std::string(255 - base.size(), 'a');
    EXPECT_EQ(request(fits).out, errorPage(404, "The requested file was not found in the database."));
    std::string tooLong = fits + "b";
    EXPECT_EQ(request(tooLong).out,
              errorPage(400, "The CGI received a request it did not recognize. The request was:<br>" + tooLong));
    std::string inPath = "/en/prod/Extract/0/notes.txt?" + std::string(256 - 13, 'q');
    EXPECT_EQ(request(inPath).out,
              errorPage(400, "The CGI received a request it did not recognize. The request was:<br>" + inPath));
}

TEST(Kohwebx, LongServerQueryIsRead) {
    for (size_t length : {size_t(243), size_t(4096), size_t(32768)}) {
        std::string query = "b=here+f=content+utm=" + std::string(length - 21, 'q');
        ASSERT_EQ(query.size(), length);
        testsupport::RunResult r = request("/en/prod/Extract/0/framed.htm", query);
        EXPECT_EQ(r.out, extractedPage("<html><head></head><body><frame name=\"content\" src=\"start.htm#here\"><a "
                                       "href=\"Expand/root/Getting+Started\">nav</a></body></html>\n"))
            << length;
    }
    testsupport::RunResult r = request("/en/prod/Extract/0/framed.htm", "b=x+" + std::string(32768 - 3, 'q'));
    EXPECT_EQ(r.out,
              errorPage(400, "The request's query text is longer than the 32768 characters the help system accepts."));
}

// Nothing outside the help data is read: ".." under either separator,
// encoded forms, absolute paths and directories are refused (400), and a
// name of the help data that is no member is not found (404).
TEST(Kohwebx, TraversalIsRefused) {
    const std::string notFound = "The requested file was not found in the database.";
    for (const char* path :
         {"/en/prod/Extract/0/..\\secret.txt", "/en/prod/Extract/0/main/../secret.txt",
          "/en/prod/Extract/0/main/..%2Fsecret.txt", "/en/prod/Extract/0/main/%2e%2e/secret.txt",
          "/en/prod/Extract/0/..", "/en/prod/Extract/0/main//etc/passwd", "/en/prod/Extract/0/main/c:\\x"}) {
        testsupport::RunResult r = request(path);
        EXPECT_EQ(r.out, errorPage(400, notFound)) << path;
    }
    EXPECT_EQ(request("/en/prod/Extract/0/ro").out, errorPage(404, notFound));
    const std::string noFile = errorPage(400, "The file you selected could not be found.  It may have been erased.");
    for (const char* path : {"/en/prod/View/0/0/../secret.txt", "/en/prod/View/0/0/hello\\..\\..\\secret.txt",
                             "/en/prod/View/0/0//etc/passwd", "/en/prod/View/0/0/hello%5C..%5C..%5Csecret.txt",
                             "/en/prod/View/0/0/%2E%2E/secret.txt", "/en/prod/Readme/0/0/p.bpj;../..",
                             "/en/prod/Readme/0/0/..\\p.bpj;x"}) {
        testsupport::RunResult r = request(path);
        EXPECT_EQ(r.out, noFile) << path;
    }
}

// A frame source from the query is a relative path inside the product:
// the forms a browser reads as another host (or scheme) are ignored as an
// unknown key is, so the named frame keeps its page and gets the anchor.
TEST(Kohwebx, FrameSourcesStayInsideTheProduct) {
    auto frames = [](const std::string& nav, const std::string& content) {
        return extractedPage(
            "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" src=\"banner.htm\"><frame name=\"nav\" src=\"" +
            nav + "\"><frame name=\"content\" src=\"" + content + "\"></frameset></html>\n");
    };
    EXPECT_EQ(request("/en/prod/Extract/0/frame.htm", "b=x+f=nav+r=guide/toc.htm").out,
              frames("guide/toc.htm#x", "start.htm"));
    for (const char* source :
         {"//evil.example/p.htm", "///evil.example/p.htm", "/\\evil.example/p.htm", "\\\\evil.example\\p.htm",
          "\\/evil.example/p.htm", "http://evil.example/p.htm", "https:evil.example/p.htm", "HTTP://evil.example",
          "javascript:alert(1)", "/p.htm", "../../../other/p.htm", "+//evil.example/p.htm", "%2F%2Fevil.example",
          "/%09/evil.example"}) {
        EXPECT_EQ(request("/en/prod/Extract/0/frame.htm", std::string("b=x+f=nav+r=") + source).out,
                  frames("navframe.htm#x", "start.htm"))
            << source;
        // The same from a "?" of the request.
        EXPECT_EQ(request(std::string("/en/prod/Extract/0/frame.htm?b=x+r=") + source).out,
                  frames("navframe.htm", "start.htm#x"))
            << source;
    }
    // A frame name with a quote names no frame of its own: the content frame.
    EXPECT_EQ(request("/en/prod/Extract/0/frame.htm", "b=x+f=nav\"+r=a.htm").out, frames("navframe.htm", "a.htm#x"));
}

// Extract never answers with the help system's own files, in either layout
// (the product's files in the help directory itself, or in a directory of
// their own, per language): each is not found.
TEST(Kohwebx, SystemFilesAreNotServed) {
    const std::string dir = helpDir();
    testsupport::TempDir scratch;
    scratch.write("f", "kohcfg's own\n");
    for (const char* own : {"kohelp.jnl", "kohwebx"})
        testsupport::runProgram("/bin/cp", {scratch.file("f"), dir + "/" + own});
    testsupport::runProgram("/bin/ln", {"-sf", testsupport::binPath("kohwebx"), dir + "/kohwebx.exe"});
    const std::string notFound = errorPage(404, "The requested file was not found in the database.");
    for (const char* path :
         {"/en/prod/Extract/0/kohelp.cfg", "/en/prod/Extract/0/KOHELP.CFG", "/en/prod/Extract/0/main/kohelp.cfg",
          "/en/prod/Extract/0/kohelp.jnl", "/en/prod/Extract/0/kohwebx.cat", "/en/prod/Extract/0/kohwebx.exe",
          "/en/prod/Extract/0/kohwebx", "/en/prod/Extract/0/prod.toc", "/en/prod/Extract/0/Comp.TOC",
          "/en/prod/Extract/0/main.zip", "/en/prod/Extract/0/comp.zip", "/en/prod/Extract/0/kohelp.cfg+m=x",
          "/en/web/Extract/0/web.toc", "/en/web/Extract/0/main.zip", "/en/web/Extract/0/extra.zip",
          "/en_US/nls/Extract/0/nls.toc", "/en_US/nls/Extract/0/main.zip", "/de_DE/nls/Extract/0/main.zip"}) {
        testsupport::RunResult r = request(path);
        EXPECT_EQ(r.out, notFound) << path;
        EXPECT_EQ(r.status, 0) << path;
    }
    // Other files of the help directory still come from disk.
    EXPECT_EQ(request("/en/prod/Extract/0/disk.htm").out,
              extractedPage("<html><head></head><body>disk page</body></html>\n"));
}

// The exit code alone answers Check; nothing is printed.
TEST(Kohwebx, CheckAnswersThroughTheExitCode) {
    struct C {
        const char* path;
        int status;
    } cases[] = {
        {"/kohelp/prod/Check/0/main/sub/page.htm", 213}, {"/kohelp/prod/Check/0/main/SUB/PAGE.HTM", 213},
        {"/kohelp/prod/Check/0/index.htm", 213},         {"/kohelp/prod/Check/0/comp/cpage.htm", 213},
        {"/kohelp/prod/Check/0/comp/comp/cpage.htm", 4}, {"/kohelp/prod/Check/0/notzip/a.htm", 3},
        {"/kohelp/prod/Check/0/gone/a.htm", 2},          {"/kohelp/prod/Check/0/main/sub\\page.htm", 4},
        {"/kohelp/prod/Check/0/index.htm+m=more", 213},  {"/kohelp/prod/Check/0/nothere.htm", 4},
        {"/kohelp/none/Check/0/index.htm", 1},           {"/kohelp/prod/Check/0/nocomp/x.htm", 1},
        {"/kohelp/nls/Check/0/index.htm", 213},
    };
    for (const C& c : cases) {
        testsupport::RunResult r = request(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
    }
}

// A help directory of its own for one product "own" (its files in the help
// directory, its second directory "ro"), and runs of kohwebx in it.
class OwnProduct {
public:
    OwnProduct(const std::vector<helpfixture::NavEntry>& toc, const std::vector<helpfixture::Member>& members) {
        helpfixture::ProductDef p;
        p.name = p.title = "own";
        p.directory = ".";
        p.readOnly = "./ro";
        p.components = {{"main", "."}};
        helpfixture::writeConfig(dir.file("kohelp.cfg"), {p});
        helpfixture::writeNavDatabase(dir.file("own.toc"), toc);
        helpfixture::writeArchive(dir.file("main.zip"), members);
    }
    testsupport::RunResult request(const std::string& pathInfo) const {
        testsupport::RunOptions options;
        options.cwd = dir.path();
        options.cleanEnv = true;
        options.setEnv = {{"PATH_INFO", pathInfo}};
        return testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
    }
    testsupport::TempDir dir;
};

// An NLS product's second directory is its language entry's read-only
// directory under the language word: a PDF missing from the archive is read
// from there; a language without one tries only the component's places.
TEST(Kohwebx, AnNlsLanguagesReadOnlyDirectoryIsItsSecondDirectory) {
    testsupport::TempDir dir;
    helpfixture::ProductDef p;
    p.name = p.title = "multi";
    p.directory = "./m";
    p.languages = {{"de_DE", "./m", "./ro", {{"main", "./m"}}}, {"en_US", "./m", "", {{"main", "./m"}}}};
    helpfixture::writeConfig(dir.file("kohelp.cfg"), {p});
    for (const char* lang : {"de_DE", "en_US"}) {
        helpfixture::writeArchive(dir.file(std::string("m/") + lang + "/main.zip"),
                                  {{"index.htm", "<html><body>index</body></html>\n"}});
        helpfixture::writeNavDatabase(dir.file(std::string("m/") + lang + "/multi.toc"),
                                      {helpfixture::entry("main/index.htm", "Index")});
    }
    dir.write("ro/de_DE/pdf/guide.pdf", "%PDF-1.4 guide\n");
    auto request = [&](const std::string& pathInfo) {
        testsupport::RunOptions options;
        options.cwd = dir.path();
        options.cleanEnv = true;
        options.setEnv = {{"PATH_INFO", pathInfo}};
        return testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
    };
    testsupport::RunResult found = request("/de_DE/multi/Extract/0/guide.pdf");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, extracted("application/pdf", "%PDF-1.4 guide\n"));
    // The places tried for a PDF found nowhere: the second directory's two
    // only where the language has a read-only directory.
    testsupport::RunResult german = request("/de_DE/multi/Extract/0/nothere.pdf");
    EXPECT_EQ(german.status, 0);
    for (const char* place : {"de_DE/pdf/nothere.pdf</li>\n", "de_DE/nothere.pdf</li>\n</ul>"})
        EXPECT_NE(german.out.find(std::string("<li>./ro") + "\\" + place), std::string::npos) << german.out;
    EXPECT_EQ(
        request("/en_US/multi/Extract/0/nothere.pdf").out,
        errorPage(404,
                  "The requested PDF file nothere.pdf could not be found. The following locations were searched:\n"
                  "<ul><li>./m/en_US/main.zip</li>\n<li>./m/pdf/nothere.pdf</li>\n<li>./m/nothere.pdf</li>\n</ul>"));
}

// Links of the table of contents are written as the navigation page wrote
// them, their character references kept; a quote in one cannot end the
// attribute.
TEST(Kohwebx, TableOfContentsLinksStayInTheirAttributes) {
    helpfixture::NavEntry quoted = helpfixture::entry("a.htm\" onmouseover=\"alert(1)", "Quoted");
    quoted.aux = "s\"1";
    OwnProduct own({quoted, helpfixture::entry("!b.htm?x=1&amp;y=\"2\"", "Whole window")},
                   {{"control/prodview.htm", "<html><body><!--nav-->\n</body></html>\n"}});
    std::string top = own.request("/en/own/Expand/0/x").out;
    EXPECT_EQ(top.find("\" onmouseover"), std::string::npos) << top;
    EXPECT_NE(top.find("<a target=\"content\" href=\"../../Extract/0/a.htm&quot; onmouseover=&quot;alert(1)#s&quot;1\">"
                       "Quoted</a>"),
              std::string::npos)
        << top;
    EXPECT_NE(top.find("<a target=\"_top\" href=\"../../Extract/0/b.htm?x=1&amp;y=&quot;2&quot;\">Whole window</a>"),
              std::string::npos)
        << top;
}

// A page whose "<!--synch-->" ends its head, asked for with a backslash
// (so that it gets a base reference before "</head>"): the two insertions
// meet at one place, and the run answers the "Insertion Error" page with
// both texts, status 500 and exit code -1.
TEST(Kohwebx, TwoInsertionsAtOnePlaceGiveTheInsertionErrorPage) {
    OwnProduct own({helpfixture::entry("main/sub/clash.htm", "Clash")},
                   {{"sub/clash.htm", "<html><head><title>T</title><!--synch--></head><body>x</body></html>\n"}});
    testsupport::RunOptions options;
    options.cwd = own.dir.path();
    options.cleanEnv = true;
    options.setEnv = {{"PATH_INFO", "/en/own/Extract/0/main/sub\\clash.htm"},
                      {"SERVER_NAME", "localhost"},
                      {"SERVER_PORT", "8080"},
                      {"SCRIPT_NAME", "/cgi-bin/kohwebx.exe"}};
    testsupport::RunResult r = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "Status: 500 Internal Server Error\nContent-type: text/html\n\n"
              "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>Two substitutions were "
              "mapped to the same target:<br><plaintext><a target=\"_top\" "
              "href=\"../../../../Synch/1/main/sub/clash.htm\"><img src=\"../../main/images/ngsynch.gif\" "
              "align=right alt=\"Where Am I?\" border=0></a>\nand\n"
              "<base href=\"http://localhost:8080/cgi-bin/kohwebx.exe/en/own/Extract/0/main/sub/clash.htm\">");
}

// The rows of a table of contents in order: each row's text, after a "."
// for each empty cell before its image.
std::vector<std::string> tocRows(const std::string& page) {
    std::vector<std::string> rows;
    for (size_t at = page.find("<tr>\n   "); at != std::string::npos; at = page.find("<tr>\n   ", at + 1)) {
        std::string row = page.substr(at, page.find("</tr>", at) - at);
        std::string text;
        for (size_t p = row.find("<td>&nbsp;</td>"); p != std::string::npos; p = row.find("<td>&nbsp;</td>", p + 1))
            text += ".";
        bool inTag = false;
        for (char c : row.substr(row.find("<font size=2>"))) {
            if (c == '<' || c == '>') inTag = c == '<';
            else if (!inTag && c != '\n') text += c;
        }
        rows.push_back(text);
    }
    return rows;
}

// Attachment sites get no row of their own. Under a site placed after the
// page it names, its entries are the book's children, two levels in; a
// page of such a site, shown, lifts the base level for the rest of the
// frame, so the book's following siblings are not shown. Under a site placed
// before, only its own entries are shown. A site after a page, met among
// that page's following siblings, shows its entries at the page's indent.
TEST(Kohwebx, AttachmentSitesAreLeftOutOfTheTableOfContents) {
    helpfixture::NavEntry after = helpfixture::entry("x.htm", "");
    after.type = 2;
    after.children = {helpfixture::entry("p1.htm", "Page one"), helpfixture::entry("p2.htm", "Page two")};
    helpfixture::NavEntry before = helpfixture::entry("y.htm", "");
    before.type = 1;
    before.children = {helpfixture::entry("p3.htm", "Page three")};
    helpfixture::NavEntry sibling = helpfixture::entry("z.htm", "");
    sibling.type = 2;
    sibling.children = {helpfixture::entry("p4.htm", "Page four")};
    OwnProduct own({helpfixture::entry("b.htm", "Book", {after}), helpfixture::entry("o.htm", "Other"),
                    helpfixture::entry("c.htm", "Second book", {before, helpfixture::entry("q.htm", "Left out")}),
                    helpfixture::entry("d.htm", "Third book", {helpfixture::entry("i.htm", "Intro"), sibling})},
                   {{"control/prodview.htm", "<html><body><!--nav-->\n</body></html>\n"}});
    auto rowsOf = [&](const char* file) {
        std::string page = own.request(std::string("/en/own/Expand/fileroot/") + file).out;
        EXPECT_EQ(page.find("Status:"), std::string::npos) << file << "\n" << page;
        return tocRows(page);
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rowsOf("b.htm"), (Rows{"Book", "..Page one", "..Page two", "Other", "Second book", "Third book"}));
    EXPECT_EQ(rowsOf("p1.htm"), (Rows{"Book", "Page one", "Page two"}));
    EXPECT_EQ(rowsOf("x.htm"), (Rows{"Book", "Page one", "Page two"}));
    EXPECT_EQ(rowsOf("c.htm"), (Rows{"Book", "Other", "Second book", "..Page three", "Third book"}));
    EXPECT_EQ(rowsOf("i.htm"), (Rows{"Book", "Other", "Second book", "Third book", ".Intro", ".Page four"}));
}

// The component view of an NLS product shows the components of the
// request's language only (its word compared in lower case), those of
// en_US for a language the product does not have.
TEST(Kohwebx, ComponentViewOfAnNlsProductShowsOneLanguage) {
    using Rows = std::vector<std::string>;
    struct Case {
        const char* language;
        Rows rows;
    } cases[] = {
        {"de_DE", {"main"}},
        {"DE_de", {"main"}},
        {"en_US", {"main", "extra"}},
        {"fr_FR", {"main", "extra"}},
    };
    for (const Case& c : cases) {
        testsupport::RunResult r = request(std::string("/") + c.language + "/nls/ExpComp/0/0");
        EXPECT_EQ(tocRows(r.out), c.rows) << c.language << "\n" << r.out;
    }
}

// Bytes of every value, NUL included, in a fixed order.
std::string binaryBytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 23);
    }
    return s;
}

// What is written unchanged goes out in pieces: members, disk files and
// PDFs of the second directory larger than a piece come out byte for byte,
// whether run directly or behind lighttpd.
TEST(Kohwebx, LargeFilesAreWrittenWhole) {
    const std::string image = binaryBytes(300 * 1024 + 17, 1), document = binaryBytes(200 * 1024 + 3, 2);
    const std::string onDisk = binaryBytes(65536, 3), inPieces = binaryBytes(65536 * 3, 4);
    OwnProduct own({helpfixture::entry("main/images/large.png", "Large")},
                   {{"images/large.png", image}, {"docs/large.pdf", document}, {"pieces.gif", inPieces}});
    own.dir.write("disk.jpg", onDisk);
    own.dir.write("ro/pdf/second.pdf", document + "second");
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/en/own/Extract/0/main/images/large.png", extracted("image/png", image)},
        {"/en/own/Extract/0/main\\images\\large.png", extracted("image/png", image)},
        {"/en/own/Extract/0/main/docs/large.pdf", extracted("application/pdf", document)},
        {"/en/own/Extract/0/pieces.gif", extracted("image/gif", inPieces)},
        {"/en/own/Extract/0/disk.jpg", extracted("image/jpeg", onDisk)},
        {"/en/own/Extract/0/second.pdf", extracted("application/pdf", document + "second")},
    };
    for (const Case& c : cases) {
        testsupport::RunResult r = own.request(c.path);
        EXPECT_EQ(r.status, 0) << c.path;
        EXPECT_TRUE(r.out == c.expected) << c.path << ": " << r.out.size() << " bytes, " << c.expected.size()
                                         << " expected";
    }
    if (!testsupport::haveLighttpd()) GTEST_SKIP() << "lighttpd is not installed";
    testsupport::WebServer server(testsupport::binPath("kohwebx"), own.dir.path());
    ASSERT_TRUE(server.running()) << server.errorLog();
    testsupport::HttpResponse r = server.get("/cgi-bin/kohwebx.exe/en/own/Extract/0/main/images/large.png");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-type"), "image/png");
    EXPECT_TRUE(r.body == image) << r.body.size() << " bytes";
}

// Expand by a top-level entry's title ("+" for each blank, "Root" for the
// database's root) and by an entry's file string at any level.
TEST(Kohwebx, ExpandByTitleAndByFile) {
    std::string book = request("/en/prod/Expand/root/Getting+Started").out;
    EXPECT_NE(book.find(">Introduction</a>"), std::string::npos) << book;
    EXPECT_NE(book.find(">Sub page</a>"), std::string::npos);
    EXPECT_EQ(book.find(">Whole window</a>"), std::string::npos);
    std::string reference = request("/en/prod/Expand/root/Reference").out;
    EXPECT_NE(reference.find(">Whole window</a>"), std::string::npos) << reference;
    EXPECT_EQ(reference.find(">Introduction</a>"), std::string::npos);
    std::string chapter = request("/en/prod/Expand/fileroot/chap.htm").out;
    EXPECT_NE(chapter.find(">Section</a>"), std::string::npos) << chapter;
    EXPECT_EQ(request("/en/prod/Expand/root/Root").out, request("/en/prod/Expand/0/0").out);
    // A title is compared exactly, and only at the top level.
    for (const char* missing : {"/en/prod/Expand/root/getting+started", "/en/prod/Expand/root/Introduction",
                                "/en/prod/Expand/fileroot/none.htm"}) {
        testsupport::RunResult r = request(missing);
        EXPECT_EQ(r.out.substr(0, 21), "Status: 404 Not Found") << missing;
        EXPECT_NE(r.out.find("The specified table-of-contents entry could not be found."), std::string::npos)
            << missing;
    }
}

// Whole navigation frames: the product's top level (one row per book, the
// first row carrying its own anchor, each row the anchor of the next) and
// the component view with a component opened at an entry of its own
// database.
TEST(Kohwebx, ExpandTopLevel) {
    testsupport::RunResult r = request("/en/prod/Expand/0/x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kHtml) +
                         "<html><body><table border=0 cellspacing=0 cellpadding=0><tr>\n"
                         "   \n"
                         "   <td valign=\"top\" colspan=1><a name=\"22\"></a>\n"
                         "      <a href=\"../1/0#1\">\n"
                         "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
                         "<td valign=\"top\" colspan=1><font size=2><a name=\"1\"></a>Getting Started</td></tr>\n"
                         "<tr>\n"
                         "   \n"
                         "   <td valign=\"top\" colspan=1><a name=\"42\"></a>\n"
                         "      <a href=\"../22/0#22\">\n"
                         "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
                         "<td valign=\"top\" colspan=1><font size=2>Reference</td></tr>\n"
                         "<tr>\n"
                         "   \n"
                         "   <td valign=\"top\" colspan=1><a name=\"50\"></a>\n"
                         "      <a href=\"../42/0#42\">\n"
                         "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
                         "<td valign=\"top\" colspan=1><font size=2>Samples</td></tr>\n"
                         "<tr>\n"
                         "   \n"
                         "   <td valign=\"top\" colspan=1>\n"
                         "<img border=0 src=\"../../Extract/0/main/images/ngdoc.gif\" alt=\"Document\"></td>\n"
                         "<td valign=\"top\" colspan=1><font size=2>\n"
                         "<a target=\"content\" href=\"../../Readme/0/0/hello.bpj;hello\">Hello project</a></td></tr>\n"
                         "\n"
                         "<tr><td colspan=1></td><td><table cellspacing=0 cellpadding=0 "
                         "width=150><tr><td></td></tr></table></td></tr></table></body></html>\n");
}

TEST(Kohwebx, ComponentViewWithAnOpenComponent) {
    testsupport::RunResult r = request("/en/prod/ExpComp/8/5");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              std::string(kHtml) +
                  "<html><body class=\"c\"><table border=0 cellspacing=0 cellpadding=0><table border=0 cellspacing=0 "
                  "cellpadding=0><tr>\n"
                  "   \n"
                  "   <td valign=\"top\" colspan=1>\n"
                  "<a name=\"c8\"></a>\n"
                  "      <a href=\"../5/0#c5\">\n"
                  "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
                  "<td valign=\"top\" colspan=4><font size=2>\n"
                  "<a name=\"c5\"></a>main</td></tr>\n"
                  "<tr>\n"
                  "   \n"
                  "   <td valign=\"top\" colspan=1>\n"
                  "<a name=\"1\"></a>\n"
                  "      <a href=\"../0/0#c8\">\n"
                  "<img border=0 src=\"../../Extract/0/main/images/ngcdwnar.gif\" alt=\"Contract\"></a></td>\n"
                  "<td valign=\"top\" colspan=4><font size=2>comp</td></tr>\n"
                  "<tr>\n"
                  "   <td>&nbsp;</td>\n"
                  "   <td valign=\"top\" colspan=1>\n"
                  "<a name=\"5\"></a>\n"
                  "<img border=0 src=\"../../Extract/0/main/images/ngdoc.gif\" alt=\"Document\"></td>\n"
                  "<td valign=\"top\" colspan=3><font size=2>\n"
                  "<a target=\"content\" href=\"../../ExtractC/0/comp/cpage.htm\">Component page</a></td></tr>\n"
                  "<tr>\n"
                  "   <td>&nbsp;</td>\n"
                  "   <td valign=\"top\" colspan=1>\n"
                  "<img border=0 src=\"../../Extract/0/main/images/ngseldoc.gif\" alt=\"Current document\"></td>\n"
                  "<td valign=\"top\" colspan=3><font size=2><strong>\n"
                  "<a target=\"content\" href=\"../../ExtractC/0/comp/c2.htm\">Second</a></strong></td></tr>\n"
                  "\n"
                  "<tr><td colspan=4></td><td><table cellspacing=0 cellpadding=0 "
                  "width=135><tr><td></td></tr></table></td></tr></table></body></html>\n");
}

// The samples listing: directories open and closed through the request
// path, an open empty directory, and links that stay inside the samples.
TEST(Kohwebx, SamplesListing) {
    std::string out = request("/en/prod/Expand/42/0;src;util").out;
    for (const char* row : {
             // src is open: its link closes it (back to the head alone).
             "\n      <a href=\"0\">\n<img border=0 src=\"../../Extract/0/main/images/ngcdwnar.gif\" "
             "alt=\"Contract\"></a></td>\n"
             "<td valign=\"top\" colspan=3><font size=2>src</a></td></tr>\n",
             "<a href=\"0;src\">\n<img border=0 src=\"../../Extract/0/main/images/ngcdwnar.gif\" "
             "alt=\"Contract\"></a></td>\n"
             "<td valign=\"top\" colspan=2><font size=2>util</a></td></tr>\n",
             "<td valign=\"top\" colspan=1><font size=2><a target=\"content\" "
             "href=\"../../View/0/0/hello/src\\util\\u.c\">u.c</a>"
             "</td></tr>\n",
             // deep is closed; src2 is not opened by the name src.
             "<a href=\"0;src;util;deep\">\n<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" "
             "alt=\"Expand\">",
             "<a href=\"0;src2\">\n<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\">",
         })
        EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    // The readme below the samples entry is not listed a second time.
    EXPECT_EQ(out.find("View/0/0/hello/readme.htm"), std::string::npos);
    EXPECT_EQ(out.find("other.c"), std::string::npos);
    EXPECT_NE(request("/en/prod/Expand/42/0;void")
                  .out.find("<img border=0 src=\"../../Extract/0/main/images/ngdoc.gif\" alt=\"Document\"></td>\n"
                            "<td valign=\"top\" colspan=1><font size=2>Empty directory</td></tr>\n"),
              std::string::npos);
    // Request text in a listing link is encoded, and many ";" open nothing.
    std::string evil = request("/en/prod/Expand/42/\"><b>;src").out;
    EXPECT_EQ(evil.find("\"><b>"), std::string::npos);
    EXPECT_NE(evil.find("<a href=\"%22%3E%3Cb%3E\">"), std::string::npos) << evil;
    std::string many = request("/en/prod/Expand/42/0" + std::string(200, ';')).out;
    EXPECT_EQ(many.find("main.c"), std::string::npos);
}

}  // namespace
