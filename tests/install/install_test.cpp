// kohcfg install and regen, end to end: golden output and exit statuses,
// "kohelp.cfg" through the list command, the navigation databases through
// the dump tool, the stand-ins' log, and the back-out of a failed run.
#include <regex>

#include "tests/install/InstallTest.h"
#include "tests/support/NavigationProduct.h"
#include "tests/support/NodeTestFiles.h"
#include "tests/support/TestRun.h"

namespace {

using namespace installtest;

// The product "prod": main (frameset, pages, description, search form, an
// index) and guide (entries placed after main's b.htm, an update file, an
// index).
class Install : public KohcfgTest {
protected:
    void SetUp() override { makeProduct("w"); }
    void makeProduct(const std::string& where, const std::string& heading = "prod: The Product Help") {
        component(where + "/main.zip", "Main Book", "prodmain",
                  {{"$main/frame.htm", "Book", {{"main/a.htm", "Page A", {}}, {"main/b.htm", "Page B", {}}}}},
                  {{"frame.htm", "<html><frameset><frame src=\"x\"></frameset></html>"},
                   {"a.htm", "<html><body>a</body></html>"},
                   {"prodmain/main.ixd", "PRODMAIN"},
                   {"control/helpcfg.htm", description(heading, {"main", "guide"})},
                   {"control/hgssrch.htm", searchForm()}});
        guide(where);
    }
    // guide's index: named with its files, named without any, or not named.
    enum Index { kIndexed, kIndexWithoutFiles, kNoIndex };
    void guide(const std::string& where, const std::string& title = "User Guide", Index index = kIndexed) {
        std::vector<std::pair<std::string, std::string>> members = {
            {"control/nav.htm",
             "<html><head><title>g</title>" +
                 std::string(index == kNoIndex ? "" : "<meta name=\"indexname\" content=\"prodguid\">") +
                 "</head><body><h1>" + title +
                 "</h1>\n"
                 "<ol><li><a href=\"main/b.htm\">_After Page B</a>\n"
                 "<ul><li><a href=\"guide/t.htm\">Tutorial</a></ul></ol>\n</body></html>\n"},
            {"t.htm", "<html><body>t</body></html>"},
            {"updates/updates.htm", "<html><body><ul><li><a href=\"news.htm\">News</a> 2001/02/03</ul></body></html>"},
            {"updates/news.htm", "news"}};
        if (index == kIndexed) members.push_back({"prodguid/guide.ixd", "PRODGUID"});
        archive(where + "/guide.zip", members);
    }
};

const char kInstalled[] =
    "Importing navigation entries for component main.\n"
    "Imported 3 entries\n"
    "Importing navigation entries for component guide.\n"
    "Imported 2 entries\n"
    "Merging w\\guide.toc to w\\prod.toc\n"
    "Extracting index prodmain to writable directory\n"
    ".\n"
    "Registering index w\\prodmain\n"
    "Extracting index prodguid to writable directory\n"
    ".\n"
    "Registering index w\\prodguid\n"
    "Updating search form hgssrch.htm\n"
    "Installation completed in N seconds\n";

const char kListed[] =
    "Product: prod (The Product Help)\n"
    "   Writable directory: w\n"
    "      Update files: news.htm \n"
    "   Comp: main (Main Book)\n"
    "        Zip file: w\\main.zip\n"
    "        Index: prodmain\n"
    "   Comp: guide (User Guide)\n"
    "        Zip file: w\\guide.zip\n"
    "        Index: prodguid\n";

// The elapsed time of a run, which a test cannot know, as N.
std::string withoutSeconds(std::string out) {
    size_t at = out.find("completed in ");
    if (at == std::string::npos) return out;
    at += 13;
    size_t end = out.find(" seconds", at);
    return out.replace(at, end - at, "N");
}

std::string registration(const std::string& index, const std::string& component, const std::string& language = "en_us",
                         const std::string& server = "SXRINSTSRV=[@]", const std::string& dir = "w") {
    std::string upper = index;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "[sxrmtupd] [-m] [@] [-i] [" + dir + "\\" + index + "] [-w] [" + dir + "\\work] [-n] [" + upper +
           "] cwd=[@] " + server + "\n[sxrdomap] [@] [-c] [" + upper +
           "] [http://localhost:49213/cgi-bin/kohwebx.exe/" + language + "/prod/Extract/0/" + component +
           "/] [prod:" + component + "] cwd=[@] " + server + "\n";
}

TEST_F(Install, InstallsTheProductFromItsArchives) {
    RunResult r = kohcfg({"install", "/wdir", "w"});
    EXPECT_EQ(withoutSeconds(r.out), kInstalled);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list(), kListed);
    EXPECT_EQ(dump("w/prod.toc"),
              "root 1\n"
              "bucket 40 13\n"
              "bucket 122 1\n"
              "bucket 172 5\n"
              "bucket 173 9\n"
              "1: type 0 level 1 book 0 parent 0 child 5 prev 0 next 0 hash 0 comp 1 file \"$main/frame.htm\" title "
              "\"Book\" aux -\n"
              "5: type 0 level 2 book 1 parent 1 child 0 prev 0 next 9 hash 0 comp 1 file \"main/a.htm\" title "
              "\"Page A\" aux -\n"
              "9: type 0 level 2 book 1 parent 1 child 0 prev 5 next 13 hash 0 comp 1 file \"main/b.htm\" title "
              "\"Page B\" aux -\n"
              "13: type 0 level 2 book 1 parent 1 child 0 prev 9 next 0 hash 0 comp 2 file \"guide/t.htm\" title "
              "\"Tutorial\" aux -\n");
    EXPECT_EQ(standinLog(), registration("prodmain", "main") + registration("prodguid", "guide"));
    EXPECT_EQ(dir.read("w/news.htm"), "news");
    EXPECT_EQ(dir.read("w/prodmain/main.ixd"), "PRODMAIN");
    EXPECT_EQ(dir.read("w/hgssrch.htm"),
              "<html><head><title>Search</title></head><body>\r\n<form action=\"/cgi-bin/search\">\r\n"
              "        <input type=hidden name=SelectIndex value=prodmain>\r\n"
              "        <input type=hidden name=SelectIndex value=prodguid>\r\n"
              "\r\n<input type=text name=q>\r\n</form>\r\n</body></html>\r\n");
    // Kept: the archives, the databases, the extracted files; gone: the
    // description, the page copies.
    std::map<std::string, std::string> files = snapshot();
    std::vector<std::string> names;
    for (auto& f : files) names.push_back(f.first);
    EXPECT_EQ(names,
              (std::vector<std::string>{".temp", "kohelp.cfg", "w", "w/guide.toc", "w/guide.zip", "w/hgssrch.htm",
                                        "w/main.toc", "w/main.zip", "w/news.htm", "w/prod.toc", "w/prodguid",
                                        "w/prodguid/guide.ixd", "w/prodmain", "w/prodmain/main.ixd", "w/work"}));
}

TEST_F(Install, WithAnInstalledSearchServer) {
    dir.write("listing.txt", "prodold1\n\"PRODMAIN\"\nother123\n");
    RunResult r =
        kohcfg({"install", "/wdir", "w"}, {{"SXRINSTSRV", "/srv"}, {"KOH_STANDIN_LIST", dir.file("listing.txt")}});
    EXPECT_EQ(r.status, 0);
    const std::string s = "cwd=[@] SXRINSTSRV=[/srv]\n";
    EXPECT_EQ(standinLog(),
              "[sxrss] [start] [server] " + s + "[sxrixlst] " + s + "[sxrdomap] [-d] [prodold1] " + s +
                  "[sxrixdel] [prodold1] " + s + "[sxrdomap] [-d] [prodmain] " + s + "[sxrixdel] [prodmain] " + s +
                  "[sxrss] [stop] [server] " + s + registration("prodmain", "main", "en_us", "SXRINSTSRV=[/srv]") +
                  registration("prodguid", "guide", "en_us", "SXRINSTSRV=[/srv]") + "[sxrss] [start] [server] " + s);
}

TEST_F(Install, SearchPrefixAndLanguageOption) {
    RunResult r = kohcfg({"install", "/wdir", "w", "/sprefix", "AB12", "/lang", "de_DE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(standinLog(), registration("AB12main", "main", "de_DE") + registration("AB12guid", "guide", "de_DE"));
    EXPECT_EQ(dir.read("w/AB12main/main.ixd"), "AB12MAIN");
    EXPECT_NE(list().find("        Index: ab12main\n"), std::string::npos);
}

TEST_F(Install, RefusalsAndTheirStatuses) {
    dir.write("empty/readme.txt", "no archives");
    dir.write("nls/en_us/readme.txt", "");
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"install", "/prod", "x"}, "Error in kohcfg command\n\nError in kohcfg command\n\n", 0},
        {{"install", "/wdir", "w", "/sprefix", "abc"},
         "The index prefix must be exactly 4 alphanumeric characters. \nIndex prefix abc is not valid.\n",
         8},
        {{"install", "/wdir", "w", "/sprefix", "ab_d"},
         "The index prefix must be exactly 4 alphanumeric characters. \nIndex prefix ab_d is not valid.\n",
         8},
        {{"regen", "/wdir", "w"}, "No entry for this product found in kohelp.cfg - cannot regenerate.\n", 3},
        {{"install", "/wdir", "nls", "/nls", "/lang", "IT_it"}, "No locale-specific directories were found.\n", 224},
        {{"install", "/wdir", "empty"}, "No valid help files were found to install.\n", 4},
        {{"install", "/wdir", "w", "/ostra"},
         "The command install is not supported on this operating system\nError in kohcfg command\n\n" +
             std::string(kohcfg({"help"}).out),
         12},
    };
    for (const Case& c : cases) {
        RunResult r = kohcfg(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.status, c.status) << c.args[1];
    }
    // Nothing above wrote an entry.
    EXPECT_EQ(list(), "No products were found in the configuration file\n");

    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/prod", "PROD"}).status, 0);
    RunResult again = kohcfg({"install", "/wdir", "w", "/prod", "prod"});
    EXPECT_EQ(again.out, "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n");
    EXPECT_EQ(again.status, 4);
    // Named by the description only: found after the first unit's components.
    dir.write("w2/.keep", "");
    makeProduct("w2");
    RunResult described = kohcfg({"install", "/wdir", "w2"});
    EXPECT_EQ(described.out.substr(described.out.find("An entry")),
              "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n");
    EXPECT_EQ(described.status, 5);
}

TEST_F(Install, ADamagedConfigurationIsNotWrittenTo) {
    const std::string damaged(3000, '\xAB');  // its first product would be record 0xABABABAB
    dir.write("kohelp.cfg", damaged);
    RunResult r = kohcfg({"install", "/wdir", "w", "/quiet"});
    EXPECT_EQ(r.out,
              "The database @\\kohelp.cfg is damaged: record 2880154539 cannot be read.\n"
              "The program failed while trying to access kohelp.cfg \n(/etc/kohelp.cfg on Ostra).\n");
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(dir.read("kohelp.cfg"), damaged);
}

TEST_F(Install, ProductWithLanguages) {
    for (const char* where : {"w/en_us", "w/de_de", "r/DE_DE", "r/fr_fr"}) makeProduct(where);
    // The read-only de_de is found in the writable directory's de_de first.
    RunResult r = kohcfg({"install", "/wdir", "w", "/rdir", "r", "/nls", "/quiet"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    // Each language lists the components of its own directory.
    auto language = [](const std::string& code, const std::string& base) {
        return "   Language: " + code +
               " \"The Product Help\"\n      Update files: news.htm \n"
               "      Comp: main (Main Book)\n           Zip file: " +
               base +
               "\\$LANG\\main.zip\n"
               "           Index: prodmain\n"
               "      Comp: guide (User Guide)\n           Zip file: " +
               base +
               "\\$LANG\\guide.zip\n"
               "           Index: prodguid\n";
    };
    EXPECT_EQ(list(),
              "Product: prod (The Product Help)\n   Writable directory: w\\$LANG\n"
              "   Readonly directory: r\\$LANG\n" +
                  language("de_de", "w") + language("en_us", "w") + language("fr_fr", "r"));
    for (const char* lang : {"w/de_de", "w/en_us", "w/fr_fr"}) {
        EXPECT_TRUE(dir.exists(std::string(lang) + "/prod.toc")) << lang;
        EXPECT_EQ(dir.read(std::string(lang) + "/prodmain/main.ixd"), "PRODMAIN") << lang;
    }
    // The client library asks for the language "kohelp": kohwebx falls back
    // to the English entry, which install named in lower case.
    testsupport::RunOptions o;
    o.cwd = dir.path();
    o.cleanEnv = true;
    o.setEnv = {{"PATH_INFO", "/kohelp/prod/Extract/0/main/a.htm"}, {"REQUEST_METHOD", "GET"}};
    RunResult page = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, o);
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.out.rfind("Content-type: text/html\nContent-Length: ", 0), 0u) << page.out;
    EXPECT_NE(page.out.find("\n\n<html><body>"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("href=\"../../../Synch/"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("</a>a</body>"), std::string::npos) << page.out;
    // Regen needs no /nls: the product entry says it has languages.
    const std::string before = list();
    EXPECT_EQ(kohcfg({"regen", "/prod", "prod", "/quiet"}).status, 0);
    EXPECT_EQ(list(), before);
    // Restricted to one language, it leaves the others alone.
    std::remove(dir.file("w/en_us/guide.zip").c_str());
    EXPECT_EQ(kohcfg({"regen", "/prod", "prod", "/lang", "EN_US", "/quiet"}).status, 0);
    std::string after = list();
    EXPECT_NE(after.find("   Language: de_de"), std::string::npos);
    EXPECT_NE(after.find("   Language: fr_fr"), std::string::npos);
    size_t english = after.find("   Language: en_us");
    std::string englishPart = after.substr(english, after.find("   Language: fr_fr") - english);
    EXPECT_NE(englishPart.find("Comp: main"), std::string::npos) << after;
    EXPECT_EQ(englishPart.find("Comp: guide"), std::string::npos) << after;
    // A language that still has components is not removed, nor anything of it.
    const std::string cfg = dir.read("kohelp.cfg");
    RunResult refused = kohcfg({"remlang", "/prod", "prod", "/lang", "fr_fr", "/ostra"});
    EXPECT_EQ(refused.out, "The language fr_fr cannot be removed because component main is associated with it.\n");
    EXPECT_EQ(refused.status, 8);
    EXPECT_EQ(dir.read("kohelp.cfg"), cfg);
    EXPECT_TRUE(dir.exists("w/fr_fr/prod.toc"));
}

TEST_F(Install, RegenFollowsTheArchives) {
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(kohcfg({"addsamp", "/prod", "prod", "/rdir", "w"}).status, 0);
    standinLog();
    // guide gets a new title; then it is taken away.
    guide("w", "The Guide");
    RunResult r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutSeconds(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1)),
              "Regeneration completed in N seconds\n");
    EXPECT_NE(list().find("   Comp: guide (The Guide)\n"), std::string::npos);

    std::remove(dir.file("w/guide.zip").c_str());
    // The writable directory as a positional word, here the same one.
    EXPECT_EQ(kohcfg({"regen", "w", "/prod", "prod", "/wdir", "ignored"}).status, 0);
    EXPECT_EQ(list(),
              "Product: prod (The Product Help)\n"
              "   Writable directory: w\n"
              "      No update files for this product\n"
              "   Comp: main (Main Book)\n"
              "        Zip file: w\\main.zip\n"
              "        Index: prodmain\n"
              "   Samples directory: w\n");
    EXPECT_FALSE(dir.exists("w/guide.toc"));
    EXPECT_EQ(dump("w/prod.toc").find("guide/t.htm"), std::string::npos);
}

// An index named without any files is stored nowhere: the component's
// entry has no index. Regen follows the index as it comes and goes, on the
// entry the component already has; files that an earlier run extracted to
// the writable directory still count as the index's.
TEST_F(Install, AnIndexWithoutFilesIsStoredNowhereAndRegenFollowsIt) {
    const std::string indexed =
        "   Comp: guide (User Guide)\n        Zip file: w\\guide.zip\n        Index: prodguid\n";
    const std::string none =
        "   Comp: guide (User Guide)\n        Zip file: w\\guide.zip\n        No index for this component\n";
    struct Step {
        const char* command;
        Index index;
        bool stored;
    };
    for (const Step& step : {Step{"install", kIndexWithoutFiles, false}, Step{"regen", kIndexed, true},
                             Step{"regen", kNoIndex, false}, Step{"regen", kIndexWithoutFiles, true}}) {
        std::string which = std::string(step.command) + " with index " + std::to_string(step.index);
        guide("w", "User Guide", step.index);
        RunResult r = std::string(step.command) == "install" ? kohcfg({"install", "/wdir", "w"})
                                                             : kohcfg({"regen", "/prod", "prod"});
        EXPECT_EQ(r.status, 0) << which << r.out;
        std::string cfg = list();
        EXPECT_NE(cfg.find("   Comp: main (Main Book)\n        Zip file: w\\main.zip\n        Index: prodmain\n"),
                  std::string::npos)
            << which << cfg;
        EXPECT_NE(cfg.find(step.stored ? indexed : none), std::string::npos) << which << cfg;
        EXPECT_EQ(r.out.find("Registering index w\\prodguid") != std::string::npos, step.stored) << which << r.out;
    }
}

// A read-only component whose index is neither in its archive nor in a
// folder beside it: the index path is named as not valid, and the
// component is stored without an index.
TEST_F(Install, AReadOnlyComponentsMissingIndexFolderIsNamed) {
    std::remove(dir.file("w/guide.zip").c_str());
    guide("r", "User Guide", kIndexWithoutFiles);
    RunResult r = kohcfg({"install", "/wdir", "w", "/rdir", "r"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Index path w\\prodguid was not valid.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Registering index w\\prodguid"), std::string::npos) << r.out;
    EXPECT_NE(list().find(
                  "   Comp: guide (User Guide)\n        Zip file: r\\guide.zip\n        No index for this component\n"),
              std::string::npos)
        << list();
}

// The product "prod" release by release: main (its description orders the
// components) and components whose entries go after main's page A. A
// component's title is the first heading of its navigation page; its entry
// in "kohelp.cfg" keeps it.
class Releases : public KohcfgTest {
protected:
    struct Comp {
        std::string name;
        std::string title;
    };
    void release(const std::vector<Comp>& comps) {
        for (const Comp& c : shipped_) std::remove(dir.file("w/" + c.name + ".zip").c_str());
        std::vector<std::string> order = {"main"};
        for (const Comp& c : comps) order.push_back(c.name);
        mainComponent("w/main.zip", order);
        for (const Comp& c : comps)
            component("w/" + c.name + ".zip", c.title, "",
                      {{"main/a.htm", "_After A", {{c.name + "/p.htm", "Page " + c.name, {}}}}},
                      {{"p.htm", "<html><body>page of " + c.name + "</body></html>"}});
        shipped_ = comps;
    }
    // What the list command says of the release.
    static std::string listed(const std::vector<Comp>& comps) {
        std::string out =
            "Product: prod (The Product Help)\n   Writable directory: w\n      Update files: news.htm \n"
            "   Comp: main (Main)\n        Zip file: w\\main.zip\n        Index: prodmain\n";
        for (const Comp& c : comps)
            out += "   Comp: " + c.name + " (" + c.title + ")\n        Zip file: w\\" + c.name +
                   ".zip\n        No index for this component\n";
        return out;
    }
    // The tree of "kohelp.cfg" read from its bytes (every record on it
    // read, its links checked both ways), and the tree the release gives.
    std::string storedTree() const {
        std::string f = dir.read("kohelp.cfg");
        return nodetest::treeOf(nodetest::kCfg, nodetest::Bytes(f.begin(), f.end()));
    }
    static std::string tree(const std::vector<Comp>& comps) {
        std::string out = "The Product Help@128[Main@192";
        for (const Comp& c : comps) out += " " + c.title + "@192";
        return out + "]";
    }
    RunResult page(const std::string& component) {
        testsupport::RunOptions o;
        o.cwd = dir.path();
        o.cleanEnv = true;
        o.setEnv = {{"PATH_INFO", "/en_us/prod/Extract/0/" + component + "/p.htm"}, {"REQUEST_METHOD", "GET"}};
        return testsupport::runProgram(testsupport::binPath("kohwebx"), {}, o);
    }
    void clear() {
        ASSERT_EQ(std::system(("find '" + dir.path() + "' -mindepth 1 -delete").c_str()), 0);
        shipped_.clear();
    }

private:
    std::vector<Comp> shipped_;
};

// A regen whose component entries grow and move (new titles), in the
// order of the new release, with a component gone and one added:
// "kohelp.cfg" holds the new release whole, and only then is it a success.
TEST_F(Releases, RetitledEntriesThatMoveLeaveKohelpCfgWhole) {
    struct Case {
        const char* what;
        std::vector<Comp> first;
        std::vector<Comp> second;
    };
    const Case cases[] = {
        {"every title longer, c2 gone, c5 new",
         {{"c1", "Component c1"}, {"c2", "Component c2"}, {"c3", "Component c3"}, {"c4", "Component c4"}},
         {{"c1", "Component c1, revised"},
          {"c3", "Component c3, revised"},
          {"c4", "Component c4, revised"},
          {"c5", "Component c5, revised"}}},
        {"an entry retitled in place after the one behind it moved ahead, c3 new",
         {{"c1", "Component c1"}, {"c2", "Component c2"}},
         {{"c2", "Component c2, revised"}, {"c1", "Component C1"}, {"c3", "Component c3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        release(c.first);
        ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
        ASSERT_EQ(storedTree(), tree(c.first));
        release(c.second);
        RunResult r = kohcfg({"regen", "/prod", "prod", "/quiet"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(storedTree(), tree(c.second));
        EXPECT_EQ(list(), listed(c.second));
        for (const Comp& comp : c.second) {
            RunResult served = page(comp.name);
            EXPECT_EQ(served.status, 0) << comp.name;
            EXPECT_NE(served.out.find("page of " + comp.name), std::string::npos) << served.out;
        }
    }
}

// A record of "kohelp.cfg" cut short: the regen that meets it names it and
// fails whole, leaving every file as it was.
TEST_F(Releases, ARecordCutShortFailsTheRegenWhole) {
    release({{"c1", "Component c1"}, {"c2", "Component c2"}});
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    std::string cfg = dir.read("kohelp.cfg");
    const nodetest::Bytes bytes(cfg.begin(), cfg.end());
    uint32_t last = nodetest::stored(nodetest::kCfg, bytes, nodetest::rootOf(nodetest::kCfg, bytes)).child;
    while (uint32_t next = nodetest::stored(nodetest::kCfg, bytes, last).next) last = next;
    ASSERT_EQ(nodetest::fileAt(nodetest::kCfg, bytes, last), "c2");
    // Its header and the first bytes of its strings are left.
    const size_t cut = nodetest::kCfg.offsetOf(last) + 36;
    ASSERT_LT(cut, cfg.size());
    dir.write("kohelp.cfg", cfg.substr(0, cut));
    // c1's entry stays where it is, so the run appends nothing before it
    // follows c1's link to the cut record.
    release({{"c1", "Component c1"}, {"c2", "Component c2, revised"}, {"c3", "Component c3"}});
    const std::map<std::string, std::string> before = snapshot();
    standinLog();
    RunResult r = kohcfg({"regen", "/prod", "prod", "/quiet"});
    EXPECT_EQ(r.out, "The database @\\kohelp.cfg is damaged: record " + std::to_string(last) +
                         " cannot be read.\n"
                         "The program failed while trying to access kohelp.cfg \n(/etc/kohelp.cfg on Ostra).\n");
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(snapshot(), before);
    // The indexes the run registered are deleted again.
    EXPECT_NE(standinLog().find("[sxrixdel] [prodmain]"), std::string::npos);
}

// install and regen of a product of many components write the product's
// navigation database as the merge one component at a time wrote it from
// the components' own databases (which stay beside it).
TEST_F(KohcfgTest, TheProductsNavigationIsTheStepwiseMerge) {
    const int n = 16;
    std::vector<std::string> pages = navproduct::productPages(n), order, tocs;
    for (int i = 0; i < n; ++i) order.push_back("c" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
        Members members = {{"control/nav.htm", pages[i]}};
        if (i == 0) members.push_back({"control/helpcfg.htm", description("prod: The Product Help", order)});
        archive("w/" + order[i] + ".zip", members);
        tocs.push_back(dir.file("w/" + order[i] + ".toc"));
    }
    for (const char* command : {"install", "regen"}) {
        RunResult r = command == std::string("install") ? kohcfg({"install", "/wdir", "w", "/quiet"})
                                                        : kohcfg({"regen", "/prod", "prod", "/quiet"});
        ASSERT_EQ(r.status, 0) << command << r.out;
        TestRun run;
        run.messages.setQuiet(true);
        navproduct::stepwiseBuild(run.publication, dir.file("stepwise.toc"), tocs);
        run.publication.discardBackups();
        EXPECT_GT(dir.read("w/prod.toc").size(), 10000u) << command;
        EXPECT_EQ(dir.read("w/prod.toc"), dir.read("stepwise.toc")) << command;
    }
}

// The product's navigation database is written once, at the end of the
// navigation build; when that write comes up short the file stays as it
// was and the run backs out.
TEST_F(Install, AShortWriteOfTheProductsNavigationBacksOut) {
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    guide("w", "The Guide");
    const std::map<std::string, std::string> before = snapshot();
    RunResult r = kohcfg({"regen", "/prod", "prod", "/quiet"}, {{"KOH_FAULTS", "write:prod.toc.kohnew:1:10"}});
    EXPECT_EQ(r.status, 8);
    EXPECT_NE(r.out.find("trying to write:\n w\\prod.toc. \n"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Install, AShortWriteBacksOutTheWholeRun) {
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(kohcfg({"addsamp", "/prod", "prod", "/rdir", "w"}).status, 0);
    guide("w", "The Guide");
    dir.write("w/extra.zip", "");  // not an archive: passed over
    component("w/third.zip", "Third", "prodthr1", {{"third/x.htm", "X", {}}}, {{"prodthr1/t.ixd", "T"}});
    const std::map<std::string, std::string> before = snapshot();
    standinLog();
    // The third component's index file comes up short.
    RunResult r = kohcfg({"regen", "/prod", "prod"}, {{"KOH_FAULTS", "write:t.ixd:1"}});
    EXPECT_EQ(r.status, 8);
    const std::string failed =
        "\nInsufficient disk space or unwritable directory while trying to write:\n w\\prodthr1\\t.ixd. \n"
        "Free some space and try again.\n";
    // The copies of the navigation pages are files of their own: "<name>.tim"
    // and six characters.
    std::string out = std::regex_replace(r.out, std::regex("\\.tim[a-z0-9]{6}\n"), ".tim\n");
    EXPECT_EQ(out.substr(out.find("Extracting index prodthr1")),
              "Extracting index prodthr1 to writable directory\n\n" + failed +
                  "Backing out creation of file w\\news.htm\n"
                  "Backing out creation of file w\\helpcfg.htm\n"
                  "Backing out creation of file w\\main.tim\n"
                  "Backing out creation of file w\\main.toc\n"
                  "Backing out creation of file w\\guide.tim\n"
                  "Backing out creation of file w\\guide.toc\n"
                  "Backing out creation of file w\\third.tim\n"
                  "Backing out creation of file w\\third.toc\n"
                  // written once, when every component is merged
                  "Backing out creation of file w\\prod.toc\n"
                  "Backing out creation of file w\\prodmain\\main.ixd\n"
                  "Backing out creation of file w\\prodguid\\guide.ixd\n"
                  "Backing out creation of file w\\prodthr1\\t.ixd\n"
                  "Backing out creation of directory w\\prodthr1\n"
                  "Backing out registration of index prodmain\n"
                  "Backing out registration of index prodguid\n" +
                  failed);
    EXPECT_EQ(snapshot(), before);
    std::string log = standinLog();
    EXPECT_EQ(log.substr(log.find("[sxrss] [start] [server]")),
              "[sxrss] [start] [server] cwd=[@] SXRINSTSRV=[@]\n"
              "[sxrixdel] [prodmain] cwd=[@] SXRINSTSRV=[@]\n"
              "[sxrixdel] [prodguid] cwd=[@] SXRINSTSRV=[@]\n");
}

TEST_F(Install, AShortWriteOfKohelpCfgLeavesItAsItWas) {
    ASSERT_EQ(kohcfg({"addprod", "/prod", "other", "/ostra"}).status, 0);
    const std::map<std::string, std::string> before = snapshot();
    RunResult r = kohcfg({"install", "/wdir", "w", "/quiet"}, {{"KOH_FAULTS", "write:kohelp.cfg:1:5"}});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(
        r.out.rfind("\nInsufficient disk space or unwritable directory while trying to write:\n @/kohelp.cfg. ", 0), 0u)
        << r.out;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(list(),
              "Product: other (Product other)\n   No writable directory\n      No update files for this product\n");
}

}  // namespace
