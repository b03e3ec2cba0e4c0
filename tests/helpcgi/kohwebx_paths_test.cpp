// Request paths of kohwebx that a help directory of their own shows: the
// language chosen when en_US comes first, the component view's frame of a
// later component, framesets named with a folder, a frame without a
// source, Synch's content address, a looping hash chain, and the ways a
// response cannot be finished (a read failing while a member is written, an
// output that takes nothing).
#include <fstream>
#include <memory>

#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/helpcgi/KohwebxTest.h"

namespace {

using namespace kohwebxtest;
using helpfixture::entry;
using helpfixture::NavEntry;

const std::string kFrameset =
    "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" src=\"banner.htm\">"
    "<frame name=\"nav\" src=\"navframe.htm\"><frame name=\"content\" src=\"start.htm\"></frameset></html>\n";

// A help directory of its own, kohwebx run in it with only the given
// variables (and at most 20 seconds: a run that loops fails).
class Help {
public:
    Help() { testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), dir.file("kohwebx.cat")}); }
    testsupport::RunResult run(std::map<std::string, std::string> env) const {
        testsupport::RunOptions options;
        options.cwd = dir.path();
        options.cleanEnv = true;
        options.setEnv = std::move(env);
        return testsupport::runProgram("/usr/bin/timeout", {"20", testsupport::binPath("kohwebx")}, options);
    }
    testsupport::RunResult request(const std::string& pathInfo) const { return run({{"PATH_INFO", pathInfo}}); }
    testsupport::TempDir dir;
};

uint32_t recordIdOf(const std::string& path, const RecordLayout* layout, const char* file) {
    RootNode db(diskFiles(), path.c_str(), layout);
    std::unique_ptr<Node> n(db.findByFile(file, -1));
    uint32_t id = n ? n->recordId : 0;
    db.close();
    return id;
}

// An NLS product whose first language is en_US: a language that is there
// is chosen (without case), en_US only for one that is not.
TEST(RequestPaths, LanguageThatIsThereBeforeTheFallback) {
    Help h;
    helpfixture::ProductDef p;
    p.name = p.title = "nls";
    p.directory = ".";
    p.languages = {{"en_US", ".", "", {{"main", "."}}}, {"de_DE", ".", "", {{"main", "."}}}};
    helpfixture::writeConfig(h.dir.file("kohelp.cfg"), {p});
    for (const char* lang : {"en_US", "de_DE"})
        helpfixture::writeArchive(h.dir.file(std::string(lang) + "/main.zip"),
                                  {{"index.htm", std::string("<html><body>") + lang + "</body></html>\n"}});
    for (const char* word : {"de_DE", "DE_de"})
        EXPECT_EQ(h.request(std::string("/") + word + "/nls/Extract/0/index.htm").out,
                  extractedPage("<html><body>de_DE</body></html>\n"))
            << word;
    EXPECT_EQ(h.request("/fr_FR/nls/Extract/0/index.htm").out, extractedPage("<html><body>en_US</body></html>\n"));
}

// A help directory with the components main and other (each its own
// archive and database) and a book "$frame.htm" listing a page of each.
class TwoComponents : public Help {
public:
    TwoComponents() {
        helpfixture::ProductDef p;
        p.name = p.title = "two";
        p.directory = ".";
        p.components = {{"main", "."}, {"other", "."}};
        helpfixture::writeConfig(dir.file("kohelp.cfg"), {p});
        NavEntry page = entry("other/p.htm", "Other page");
        page.component = 2;
        NavEntry mainPage = entry("main/m.htm", "Main page");
        mainPage.component = 1;
        helpfixture::writeNavDatabase(dir.file("two.toc"), {entry("$frame.htm", "Book", {mainPage, page})});
        helpfixture::writeNavDatabase(dir.file("main.toc"), {entry("main/m.htm", "Main page")});
        helpfixture::writeNavDatabase(dir.file("other.toc"),
                                      {entry("other/first.htm", "First"), entry("other/p.htm", "Other page")});
        helpfixture::writeArchive(dir.file("main.zip"), {{"frame.htm", kFrameset}, {"m.htm", "m"}});
        helpfixture::writeArchive(dir.file("other.zip"), {{"p.htm", "p"}, {"first.htm", "f"}});
    }
};

// Synch asked from the component view (an ExtractC page) opens the
// component view at the entry's own component and its entry there, for a
// component other than the first.
TEST(RequestPaths, ComponentViewFrameOfALaterComponent) {
    TwoComponents h;
    uint32_t entryId = recordIdOf(h.dir.file("two.toc"), &kNavigationLayout, "other/p.htm");
    uint32_t componentId = recordIdOf(h.dir.file("kohelp.cfg"), &kConfigurationLayout, "other");
    uint32_t inComponent = recordIdOf(h.dir.file("other.toc"), &kNavigationLayout, "other/p.htm");
    ASSERT_NE(entryId, 0u);
    ASSERT_NE(componentId, 0u);
    ASSERT_GT(inComponent, 1u);
    std::string id = std::to_string(inComponent);
    testsupport::RunResult r =
        h.run({{"PATH_INFO", "/en/two/Synch/" + std::to_string(entryId) + "/other/p.htm"},
               {"HTTP_REFERER", "http://localhost/cgi-bin/kohwebx.exe/en/two/ExtractC/0/other/first.htm"}});
    EXPECT_EQ(r.out, std::string(kHtml) +
                         "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" "
                         "src=\"../../../Extract/0/banner.htm\"><frame name=\"nav\" src=\"../../../ExpComp/" +
                         std::to_string(componentId) + "/" + id + "#" + id +
                         "\"><frame name=\"content\" src=\"../../../ExtractC/0/other/p.htm\"></frameset></html>\n");
    EXPECT_EQ(r.status, 1);
}

// A frameset named with a folder comes from the main archive, even where a
// file of that name lies on disk; a bare name comes from disk first.
TEST(RequestPaths, FramesetNamedWithAFolder) {
    Help h;
    helpfixture::ProductDef p;
    p.name = p.title = "fs";
    p.directory = ".";
    p.components = {{"main", "."}};
    helpfixture::writeConfig(h.dir.file("kohelp.cfg"), {p});
    helpfixture::writeNavDatabase(h.dir.file("fs.toc"),
                                  {entry("$main/sets/frame.htm", "Foldered", {entry("a.htm", "A")}),
                                   entry("$bare.htm", "Bare", {entry("b.htm", "B")})});
    auto frameset = [](const char* banner) {
        return std::string("<html><frameset><frame src=\"") + banner +
               "\"><frame src=\"nav.htm\"><frame src=\"c.htm\"></frameset></html>\n";
    };
    helpfixture::writeArchive(h.dir.file("main.zip"),
                              {{"sets/frame.htm", frameset("archive.htm")}, {"bare.htm", frameset("archive.htm")}});
    testsupport::runProgram("/bin/mkdir", {h.dir.file("sets")});
    h.dir.write("sets/frame.htm", frameset("disk.htm"));
    ASSERT_TRUE(h.dir.exists("sets/frame.htm"));
    h.dir.write("bare.htm", frameset("disk.htm"));
    uint32_t a = recordIdOf(h.dir.file("fs.toc"), &kNavigationLayout, "a.htm");
    uint32_t b = recordIdOf(h.dir.file("fs.toc"), &kNavigationLayout, "b.htm");
    auto synch = [](const char* banner, uint32_t id, const char* page) {
        std::string n = std::to_string(id);
        return std::string(kHtml) + "<html><frameset><frame src=\"../../../Extract/0/" + banner +
               "\"><frame src=\"../../../Expand/" + n + "/0#" + n + "\"><frame src=\"../../../Extract/0/main/" + page +
               "\"></frameset></html>\n";
    };
    EXPECT_EQ(h.request("/en/fs/Synch/" + std::to_string(a) + "/a.htm").out, synch("archive.htm", a, "a.htm"));
    EXPECT_EQ(h.request("/en/fs/Synch/" + std::to_string(b) + "/b.htm").out, synch("disk.htm", b, "b.htm"));
}

// Framesets of the standard help directory's kind for the frame rewrite
// and Synch.
class Frames : public Help {
public:
    explicit Frames(const std::vector<helpfixture::Member>& members) {
        helpfixture::ProductDef p;
        p.name = p.title = "fr";
        p.directory = ".";
        p.components = {{"main", "."}};
        helpfixture::writeConfig(dir.file("kohelp.cfg"), {p});
        helpfixture::writeNavDatabase(dir.file("fr.toc"), {entry("$frame.htm", "Book", {entry("x.htm", "X")})});
        helpfixture::writeArchive(dir.file("main.zip"), members);
    }
};

// The frame named has no source of its own: the next frame's source is not
// taken for it, and the page goes out as it is.
TEST(RequestPaths, NamedFrameWithoutASource) {
    const std::string page =
        "<html><frameset><frame name=\"content\"><frame name=\"other\" src=\"o.htm#x\"></frameset></html>\n";
    Frames h({{"set.htm", page}, {"frame.htm", kFrameset}});
    testsupport::RunResult r = h.run({{"PATH_INFO", "/en/fr/Extract/0/set.htm"}, {"QUERY_STRING", "b=top"}});
    EXPECT_EQ(r.out, extractedPage(page));
    // With a source the frame gets the anchor.
    const std::string named =
        "<html><frameset><frame name=\"content\" src=\"c.htm\"><frame name=\"other\" "
        "src=\"o.htm\"></frameset></html>\n";
    Frames g({{"set.htm", named}, {"frame.htm", kFrameset}});
    EXPECT_EQ(g.run({{"PATH_INFO", "/en/fr/Extract/0/set.htm"}, {"QUERY_STRING", "b=top"}}).out,
              extractedPage("<html><frameset><frame name=\"content\" src=\"c.htm#top\"><frame name=\"other\" "
                            "src=\"o.htm\"></frameset></html>\n"));
}

// Synch's content frame names the page's path encoded: a quote, a blank or
// a "<" cannot leave the attribute or start markup.
TEST(RequestPaths, SynchContentAddressIsEncoded) {
    Frames h({{"frame.htm", kFrameset}, {"x.htm", "x"}});
    uint32_t x = recordIdOf(h.dir.file("fr.toc"), &kNavigationLayout, "x.htm");
    std::string n = std::to_string(x);
    testsupport::RunResult r = h.request("/en/fr/Synch/" + n + "/main/a\"b c<d.htm");
    EXPECT_EQ(r.out, std::string(kHtml) +
                         "<html><frameset cols=\"30%,70%\"><frame name=\"banner\" "
                         "src=\"../../../Extract/0/banner.htm\"><frame name=\"nav\" src=\"../../../Expand/" +
                         n + "/0#" + n +
                         "\"><frame name=\"content\" src=\"../../../Extract/0/main/a%22b%20c%3Cd.htm\"></frameset>"
                         "</html>\n");
}

// A navigation database whose hash chain comes back to itself: the lookup
// of the page ends, and the page is served without a link.
TEST(RequestPaths, LoopingHashChain) {
    Frames h({{"ba.htm", "<html><body>page</body></html>\n"}, {"frame.htm", kFrameset}});
    // One entry, "main/ab.htm": "main/ba.htm" has the same hash and walks its
    // chain, whose successor is made the entry itself.
    helpfixture::writeNavDatabase(h.dir.file("fr.toc"), {entry("main/ab.htm", "Loop")});
    const long kFirstRecord = 1028, kHashSuccessor = 22;
    {
        std::fstream toc(h.dir.file("fr.toc"), std::ios::in | std::ios::out | std::ios::binary);
        toc.seekp(kFirstRecord + kHashSuccessor);
        const char self[4] = {1, 0, 0, 0};
        toc.write(self, sizeof self);
    }
    testsupport::RunResult r = h.request("/en/fr/Extract/0/ba.htm");
    EXPECT_EQ(r.out, extractedPage("<html><body>page</body></html>\n"));
    EXPECT_EQ(r.status, 0);
}

// A navigation database whose entry has a component's type and names the
// database itself: there it is a plain entry, which opens no database, and
// Expand ends with the rows of the entry of type 0.
TEST(RequestPaths, ComponentTypeInANavigationDatabase) {
    Frames h({{"frame.htm", kFrameset}, {"x.htm", "x"}});
    helpfixture::writeNavDatabase(h.dir.file("fr.toc"), {entry("fr", "Book", {entry("x.htm", "X")})});
    const std::string expand =
        "/en/fr/Expand/" + std::to_string(recordIdOf(h.dir.file("fr.toc"), &kNavigationLayout, "x.htm")) + "/0";
    testsupport::RunResult sound = h.request(expand);
    const long kFirstRecord = 1028, kType = 2;
    {
        std::fstream toc(h.dir.file("fr.toc"), std::ios::in | std::ios::out | std::ios::binary);
        toc.seekp(kFirstRecord + kType);
        toc.put(static_cast<char>(kComponentEntry));
    }
    testsupport::RunResult r = h.request(expand);
    EXPECT_EQ(r.status, 1);  // Expand's status
    EXPECT_EQ(r.out, sound.out);
    EXPECT_NE(r.out.find(">X</a>"), std::string::npos);
}

// A navigation database whose entry names its own child as its parent: the
// walks up from the child end at the entry, and the entry's following
// siblings get one row each (not one per step up to the nesting bound).
TEST(RequestPaths, ParentLinksThatLeadBack) {
    Frames h({{"frame.htm", kFrameset}, {"x.htm", "x"}});
    NavEntry book = entry("$frame.htm", "Book", {entry("x.htm", "X", {entry("y.htm", "Y")})});
    for (int i = 0; i < 50; ++i)
        book.children.push_back(entry("p" + std::to_string(i) + ".htm", "P" + std::to_string(i)));
    helpfixture::writeNavDatabase(h.dir.file("fr.toc"), {book});
    uint32_t x = recordIdOf(h.dir.file("fr.toc"), &kNavigationLayout, "x.htm");
    uint32_t y = recordIdOf(h.dir.file("fr.toc"), &kNavigationLayout, "y.htm");
    const long kFirstRecord = 1028, kRecordUnit = 16, kParent = 6;
    {
        std::fstream toc(h.dir.file("fr.toc"), std::ios::in | std::ios::out | std::ios::binary);
        toc.seekp(kFirstRecord + (x - 1) * kRecordUnit + kParent);
        const char parent[4] = {static_cast<char>(y), static_cast<char>(y >> 8), 0, 0};
        toc.write(parent, sizeof parent);
    }
    testsupport::RunResult r = h.request("/en/fr/Expand/" + std::to_string(y) + "/0");
    EXPECT_EQ(r.status, 1);  // Expand's status
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(">P0</a>"), 1u);
    EXPECT_EQ(count(">P49</a>"), 1u);
    EXPECT_EQ(count(">Y</a>"), 1u);
}

// A navigation database whose after-sites lead to one of them as their
// first child: each site's entries get their rows once, and Expand ends (it
// gave them rows again at every step down to the nesting bound, from each
// site in turn).
TEST(RequestPaths, SitesThatLeadBackToASite) {
    Frames h({{"frame.htm", kFrameset}, {"x.htm", "x"}});
    NavEntry book = entry("$frame.htm", "Book", {entry("x.htm", "X")});
    for (int i = 0; i < 3; ++i) {
        NavEntry site = entry("s" + std::to_string(i) + ".htm", "S" + std::to_string(i),
                              {entry("c" + std::to_string(i) + ".htm", "C" + std::to_string(i))});
        site.type = kSiteAfter;
        book.children.push_back(site);
    }
    helpfixture::writeNavDatabase(h.dir.file("fr.toc"), {book});
    const std::string toc = h.dir.file("fr.toc");
    uint32_t x = recordIdOf(toc, &kNavigationLayout, "x.htm"), s0 = recordIdOf(toc, &kNavigationLayout, "s0.htm");
    // Each site's first child becomes s0, and its level 255, so that the
    // steps down never reach a level below the lowest shown.
    const long kFirstRecord = 1028, kRecordUnit = 16, kFirstChild = 10, kLevel = 28;
    for (const char* site : {"s0.htm", "s1.htm", "s2.htm"}) {
        long at = kFirstRecord + (recordIdOf(toc, &kNavigationLayout, site) - 1) * kRecordUnit;
        std::fstream f(toc, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at + kFirstChild);
        const char child[4] = {static_cast<char>(s0), static_cast<char>(s0 >> 8), 0, 0};
        f.write(child, sizeof child);
        f.seekp(at + kLevel);
        f.put(static_cast<char>(255));
    }
    testsupport::RunResult r = h.request("/en/fr/Expand/" + std::to_string(x) + "/0");
    EXPECT_EQ(r.status, 1);  // Expand's status
    // The sites' entries are the sites themselves, which get no rows: the
    // table is the one of the book without them.
    Frames g({{"frame.htm", kFrameset}, {"x.htm", "x"}});
    helpfixture::writeNavDatabase(g.dir.file("fr.toc"), {entry("$frame.htm", "Book", {entry("x.htm", "X")})});
    EXPECT_EQ(r.out, g.request("/en/fr/Expand/" + std::to_string(x) + "/0").out);
}

// A member whose read fails while it is written: the length sent tells the
// client the body is short, and the run does not end with 0. A read that
// fails before anything of it went out gives the 500 page.
TEST(RequestPaths, ReadFailingWhileAMemberIsWritten) {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) bytes += static_cast<char>(i * 7);
    Frames h({{"big.bin", bytes}, {"frame.htm", kFrameset}});
    // The reads of main.zip: its end record, its directory, the member's
    // local header, then the member in pieces of 64 KB.
    testsupport::RunResult whole = h.request("/en/fr/Extract/0/big.bin");
    EXPECT_EQ(whole.out, extracted("text/plain", bytes));
    EXPECT_EQ(whole.status, 0);
    testsupport::RunResult cut = h.run({{"PATH_INFO", "/en/fr/Extract/0/big.bin"}, {"KOH_FAULTS", "read:main.zip:6"}});
    EXPECT_EQ(cut.out, "Content-type: text/plain\nContent-Length: " + std::to_string(bytes.size()) + "\n\n" +
                           bytes.substr(0, 2 * 65536));
    EXPECT_EQ(cut.status, 8);
    testsupport::RunResult first =
        h.run({{"PATH_INFO", "/en/fr/Extract/0/big.bin"}, {"KOH_FAULTS", "read:main.zip:4"}});
    EXPECT_EQ(first.out, errorPage(500, "The requested file was not found in the database."));
    EXPECT_EQ(first.status, 0);
}

// Standard output that takes nothing: the run does not end with 0, for a
// page, a file, an error page or the version.
TEST(RequestPaths, OutputThatCannotBeWritten) {
    Frames h({{"p.htm", "<html><body>p</body></html>\n"}, {"i.gif", helpfixture::gifBytes()}});
    for (const char* pathInfo : {"/en/fr/Extract/0/p.htm", "/en/fr/Extract/0/i.gif", "/en/fr/Extract/0/none.htm",
                                 "/en/fr/Expand/0/0", "/x/y/Version/0/p"}) {
        testsupport::RunResult full = h.run({{"PATH_INFO", pathInfo}, {"KOH_FAULTS", "write:stdout:1"}});
        EXPECT_EQ(full.status, 8) << pathInfo;
    }
    testsupport::RunOptions options;
    options.cwd = h.dir.path();
    testsupport::RunResult version = testsupport::runProgram(
        "/bin/sh", {"-c", "\"$0\" Version > /dev/full", testsupport::binPath("kohwebx")}, options);
    EXPECT_NE(version.status, 0);
}

}  // namespace

namespace {

// Help data that is there but cannot be read gives the 500 page naming the
// file, whatever the request would have found: never "not there" (404) and
// never a page made of what could be read. Check answers through its status.
TEST(RequestPaths, HelpDataThatCannotBeRead) {
    Frames h({{"x.htm", "<html><body>x</body></html>\n"}, {"frame.htm", kFrameset}});
    h.dir.write("disk.htm", "<html><body>disk</body></html>\n");
    auto failed = [](const std::string& file) {
        return errorPage(500, "The CGI was unable to open the database. The full pathname searched was " + file + ".");
    };
    const std::string unreadMember = errorPage(500, "The requested file was not found in the database.");
    struct Case {
        const char* pathInfo;
        const char* faults;
        std::string expected;
    } cases[] = {
        // The reads of main.zip: its end record, then its directory. An open
        // that fails is tried again: these fail every time.
        {"/en/fr/Extract/0/x.htm", "read:main.zip:2", unreadMember},
        {"/en/fr/Extract/0/frame.htm", "seek:main.zip:1", unreadMember},
        {"/en/fr/Extract/0/x.htm", "read:kohelp.cfg:1", failed("kohelp.cfg")},
        {"/en/fr/Extract/0/x.htm", "open:kohelp.cfg:1:60:0", failed("kohelp.cfg")},
        {"/en/fr/Extract/0/x.htm", "read:fr.toc:1", failed("./fr.toc")},
        {"/en/fr/Expand/0/0", "read:fr.toc:1", failed("./fr.toc")},
        {"/en/fr/Extract/0/disk.htm", "open:disk.htm:1:60:0", failed(".\\disk.htm")},
        {"/en/fr/Extract/0/disk.htm", "stat:disk.htm:1", failed(".\\disk.htm")},
    };
    for (const Case& c : cases) {
        testsupport::RunResult r = h.run({{"PATH_INFO", c.pathInfo}, {"KOH_FAULTS", c.faults}});
        EXPECT_EQ(r.out, c.expected) << c.pathInfo << " " << c.faults;
        EXPECT_EQ(r.status, 0) << c.pathInfo << " " << c.faults;
    }
    // Without the faults: the page, and the member that is not there.
    EXPECT_EQ(h.request("/en/fr/Extract/0/disk.htm").out, extractedPage("<html><body>disk</body></html>\n"));
    EXPECT_EQ(h.request("/en/fr/Extract/0/none.htm").out,
              errorPage(404, "The requested file was not found in the database."));
    testsupport::RunResult check =
        h.run({{"PATH_INFO", "/kohelp/fr/Check/0/x.htm"}, {"KOH_FAULTS", "read:main.zip:2"}});
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.status, 4);
}

}  // namespace
