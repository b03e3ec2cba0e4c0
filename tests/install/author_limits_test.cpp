// What the content of a component archive, which comes from documentation
// authors, may not do to the help directory: an update file makes a new
// file or replaces one that an earlier update installed, never a file of
// the help system (the CGI program, "kohelp.cfg" and its journal, the
// catalog, archives, navigation databases, search forms) nor another file
// (warning 120, the rest goes on); kohcfg writes and deletes nothing
// through a symbolic link it did not make (message 121, the run is taken
// back); a failed install leaves nothing it extracted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

std::string updatesPage(const std::vector<std::string>& names) {
    std::string out = "<html><body><h1>Updates</h1>\n<ul>\n";
    for (const std::string& name : names) out += "<li><a href=\"" + name + "\">" + name + "</a> 2001/02/03\n";
    return out + "</ul>\n</body></html>\n";
}

std::string refused(const std::string& name, const std::string& component = "main") {
    return "Warning: the update file " + name + " of component " + component +
           " names a file of the help system, or one that no earlier update installed; it is not installed.\n";
}

std::string throughLink(const std::string& link) {
    return "kohcfg does not write or delete anything through the symbolic link " + link + ": the run is taken back.\n";
}

class AuthorLimits : public KohcfgTest {
protected:
    // The component main of the product prod in the folder where ("" for
    // the help directory itself): description, search form, the index
    // prodmain, and an updates page linking names, each shipped as
    // "author's <name>" but news.htm, which holds news, and those that
    // members gives bytes of their own.
    void mainWith(const std::string& where, const std::vector<std::string>& names, const std::string& news = "news",
                  Members members = {}) {
        members.insert(members.end(),
                       {{"prodmain/m.ixd", "M"},
                        {"control/helpcfg.htm", description("prod: The Product Help", {"main", "guide"})},
                        {"control/hgssrch.htm", searchForm()},
                        {"updates/updates.htm", updatesPage(names)}});
        for (const std::string& name : names) {
            bool given = false;  // bytes of its own among members
            for (const helpfixture::Member& m : members) given = given || m.first == "updates/" + name;
            if (!given) members.push_back({"updates/" + name, name == "news.htm" ? news : "author's " + name});
        }
        component(where + "main.zip", "Main", "prodmain", {{"main/a.htm", "A", {}}}, members);
    }
    void guideIn(const std::string& where) { component(where + "guide.zip", "Guide", "", {{"guide/t.htm", "T", {}}}); }
    void plant(const std::string& rel, const std::string& bytes, mode_t mode = 0644) {
        dir.write(rel, bytes);
        ASSERT_EQ(chmod(dir.file(rel).c_str(), mode), 0) << rel;
    }
    bool isLink(const std::string& rel) const {
        struct stat st;
        return lstat(dir.file(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    void link(const std::string& target, const std::string& rel) const {
        ASSERT_EQ(symlink(target.c_str(), dir.file(rel).c_str()), 0) << rel;
    }
    testsupport::TempDir outside;
};

// renindex meets the same rule: no index file is patched through a link
// on the way from the help directory along the folder it is given, or from
// an absolute folder's parent, to the file. Nothing changes, inside or out.
TEST_F(AuthorLimits, RenindexPatchesNothingThroughALink) {
    temp();
    std::string field("OLDIDX\0\0", 8);
    const struct {
        const char* what;
        std::string linkAt;      // the link, below the help directory
        std::string linkTarget;  // the folder it leads to, below outside
        bool absolute;           // the folder named by its full path
        std::string named;
    } cases[] = {
        {"a folder on the way", "idx", "idx", false, "idx"},
        {"the index folder itself", "idx/oldidx", "oldidx", false, "idx\\oldidx"},
        {"a folder inside the index folder", "idx/oldidx/sub", "sub", false, "idx\\oldidx\\sub"},
        {"inside an absolute folder", "idx/oldidx/sub", "sub", true, "@/idx/oldidx/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + dir.file("idx") + "' '" + outside.file("idx") + "' '" + outside.file("oldidx") +
                     "' '" + outside.file("sub") + "'")
                        .c_str());
        dir.write("idx/oldidx/a.ixd", "a" + field);
        dir.write("idx/oldidx/sub/b.ixd", field);
        std::system(("rm -rf '" + dir.file(c.linkAt) + "'").c_str());
        const std::string inside = c.linkTarget == "idx"      ? "idx/oldidx/a.ixd"
                                   : c.linkTarget == "oldidx" ? "oldidx/a.ixd"
                                                              : "sub/b.ixd";
        outside.write(inside, "outside" + field);
        link(outside.file(c.linkTarget), c.linkAt);
        const std::map<std::string, std::string> before = state();
        std::string folder = c.absolute ? dir.file("idx/oldidx") : "idx/oldidx";
        RunResult r = kohcfg({"renindex", "oldidx", "newidx", folder});
        EXPECT_EQ(r.status, 8) << r.out;
        EXPECT_NE(r.out.find(throughLink(c.named)), std::string::npos) << r.out;
        EXPECT_EQ(state(), before) << r.out;
        EXPECT_TRUE(isLink(c.linkAt));
        EXPECT_EQ(outside.read(inside), "outside" + field);
        EXPECT_EQ(kohcfg({"list"}).out.find("An interrupted run"), std::string::npos);
    }
}

// The names an author may not take, with the help directory as the
// writable directory (the CGI program and the catalog beside "kohelp.cfg",
// as the fixtures have them) and with the usual writable folder: a first
// install, then a regen whose updates page spells them in other cases, and
// whose news.htm (installed by the install) replaces the earlier one.
TEST_F(AuthorLimits, UpdateFilesNeverReplaceTheSystemsFilesOrFilesOfOthers) {
    const std::vector<std::string> names = {"kohwebx.exe", "kohwebx",     "kohelp.cfg", "kohelp.jnl",
                                            "kohwebx.cat", "guide.zip",   "main.toc",   "prod.toc",
                                            "hgssrch.htm", "hgcsrch.htm", "theirs.htm", "news.htm"};
    const std::vector<std::string> otherCases = {"KOHWEBX.EXE", "Kohwebx",     "KOHELP.CFG", "Kohelp.Jnl",
                                                 "KOHWEBX.CAT", "Guide.Zip",   "MAIN.TOC",   "Prod.toc",
                                                 "HgsSrch.htm", "HGCSRCH.HTM", "THEIRS.htm", "news.htm"};
    for (const std::string wdir : {".", "w"}) {
        SCOPED_TRACE(wdir);
        std::system(("find '" + dir.path() + "' -mindepth 1 -delete").c_str());
        const std::string at = wdir == "." ? "" : wdir + "/";
        mainWith(at, names);
        guideIn(at);
        // The files of the system and of others that the writable directory holds.
        plant(at + "kohwebx.exe", "#!/bin/sh\necho the help\n", 0755);
        plant(at + "kohwebx", "#!/bin/sh\necho the help\n", 0755);
        plant(at + "kohwebx.cat", "catalog");
        plant(at + "theirs.htm", "another product's page");
        std::map<std::string, std::string> planted;
        for (const char* name : {"kohwebx.exe", "kohwebx", "kohwebx.cat", "theirs.htm", "guide.zip"})
            planted[at + name] = state()[at + name];

        RunResult r = kohcfg({"install", "/wdir", wdir});
        EXPECT_EQ(r.status, 0) << r.out;
        std::string warnings;
        for (const std::string& name : names)
            if (name != "news.htm") warnings += refused(name);
        EXPECT_NE(r.out.find(warnings), std::string::npos) << r.out;
        EXPECT_EQ(dir.read(at + "news.htm"), "news");
        for (const auto& file : planted) EXPECT_EQ(state()[file.first], file.second) << file.first;
        for (const std::string& name : names) {
            if (dir.exists(at + name)) {
                EXPECT_NE(dir.read(at + name), "author's " + name) << name;
            }
        }
        EXPECT_FALSE(dir.exists("kohelp.jnl"));
        // The product is there, its navigation and forms the run's own.
        std::string listed = list();
        EXPECT_NE(listed.find("Product: prod (The Product Help)\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find("      Update files: news.htm \n   Comp: main (Main)\n"), std::string::npos) << listed;
        EXPECT_NE(dump(at + "prod.toc").find("file \"main/a.htm\""), std::string::npos);
        EXPECT_NE(dir.read(at + "hgssrch.htm").find("value=prodmain>"), std::string::npos);

        mainWith(at, otherCases, "news of today");
        r = kohcfg({"regen", "/prod", "prod"});
        EXPECT_EQ(r.status, 0) << r.out;
        warnings.clear();
        for (const std::string& name : otherCases)
            if (name != "news.htm") warnings += refused(name);
        EXPECT_NE(r.out.find(warnings + "Importing"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read(at + "news.htm"), "news of today");
        for (const auto& file : planted) EXPECT_EQ(state()[file.first], file.second) << file.first;
        EXPECT_NE(list().find("      Update files: news.htm \n"), std::string::npos);
    }
}

TEST_F(AuthorLimits, AnUpdateFileReplacesOnlyWhatAnUpdateOfItsLanguageInstalled) {
    // A language's list follows what its regen installed: the next regen
    // replaces those files, and only those.
    mainWith("w/en_us/", {"news.htm"});
    plant("w/en_us/readme.htm", "the administrator's page");
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/nls", "/quiet"}).status, 0);
    mainWith("w/en_us/", {"news.htm", "later.htm", "readme.htm"}, "news 2");
    RunResult r = kohcfg({"regen", "/prod", "prod", "/quiet"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("w/en_us/later.htm"), "author's later.htm");
    EXPECT_EQ(dir.read("w/en_us/readme.htm"), "the administrator's page");
    EXPECT_NE(list().find("      Update files: news.htm later.htm \n"), std::string::npos) << list();

    mainWith("w/en_us/", {"later.htm", "news.htm"}, "news 3");
    r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("w/en_us/news.htm"), "news 3");
    EXPECT_EQ(kohcfg({"remove", "prod", "/quiet"}).status, 0);
    EXPECT_FALSE(dir.exists("w/en_us/later.htm"));
    EXPECT_FALSE(dir.exists("w/en_us/news.htm"));
    EXPECT_EQ(dir.read("w/en_us/readme.htm"), "the administrator's page");
}

// What an update installed is known by its exact name: beside the installed
// whatsnew.htm, the administrator's WHATSNEW.HTM is another file, which an
// update of either spelling never replaces, and which remove leaves.
TEST_F(AuthorLimits, UpdateNamesThatDifferOnlyInCaseAreOtherFiles) {
    mainWith("w/", {"whatsnew.htm"});
    guideIn("w/");
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(dir.read("w/whatsnew.htm"), "author's whatsnew.htm");
    plant("w/WHATSNEW.HTM", "the administrator's notes");

    // The installed file is replaced under its own name.
    mainWith("w/", {"whatsnew.htm"}, "", {{"updates/whatsnew.htm", "news 2"}});
    RunResult r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("w/whatsnew.htm"), "news 2");
    EXPECT_EQ(dir.read("w/WHATSNEW.HTM"), "the administrator's notes");

    // The other spelling names the administrator's file: refused.
    mainWith("w/", {"WHATSNEW.HTM"});
    r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(refused("WHATSNEW.HTM")), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("w/WHATSNEW.HTM"), "the administrator's notes");
    EXPECT_EQ(dir.read("w/whatsnew.htm"), "news 2");
}

TEST_F(AuthorLimits, OnlyTheExactNameOfAnInstalledUpdateIsReplacedOrRemoved) {
    mainWith("w/", {"whatsnew.htm"});
    guideIn("w/");
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    // The administrator's file in its place, the name in capitals: found
    // only by folding case, it is not the file the update installed.
    ASSERT_EQ(std::remove(dir.file("w/whatsnew.htm").c_str()), 0);
    plant("w/WHATSNEW.HTM", "the administrator's notes");
    mainWith("w/", {"whatsnew.htm"}, "", {{"updates/whatsnew.htm", "news 2"}});
    RunResult r = kohcfg({"regen", "/prod", "prod"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(refused("whatsnew.htm")), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("w/WHATSNEW.HTM"), "the administrator's notes");
    EXPECT_FALSE(dir.exists("w/whatsnew.htm"));

    // remove deletes the update files its list names by their exact names.
    ASSERT_EQ(std::remove(dir.file("w/WHATSNEW.HTM").c_str()), 0);
    ASSERT_EQ(kohcfg({"regen", "/prod", "prod", "/quiet"}).status, 0);
    ASSERT_EQ(dir.read("w/whatsnew.htm"), "news 2");
    ASSERT_EQ(std::remove(dir.file("w/whatsnew.htm").c_str()), 0);
    plant("w/WHATSNEW.HTM", "the administrator's notes");
    ASSERT_EQ(kohcfg({"remove", "prod", "/quiet"}).status, 0);
    EXPECT_EQ(dir.read("w/WHATSNEW.HTM"), "the administrator's notes");
}

// An install without /prod learns its product from the description, after
// its update files: one whose product is there already is refused as a
// whole (49, status 5) and says nothing of the update files the earlier
// install put there. A new product is still told of a file no update
// installed.
TEST_F(AuthorLimits, ARefusedReinstallSaysOnlyThatTheProductIsThere) {
    mainWith("w/", {"news.htm"});
    guideIn("w/");
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(dir.read("w/news.htm"), "news");
    const std::map<std::string, std::string> installed = state();
    RunResult again = kohcfg({"install", "/wdir", "w"});
    EXPECT_EQ(again.out, "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n");
    EXPECT_EQ(again.status, 5);
    EXPECT_EQ(state(), installed);

    ASSERT_EQ(kohcfg({"remove", "prod", "/quiet"}).status, 0);
    ASSERT_FALSE(dir.exists("w/news.htm"));
    plant("w/news.htm", "the administrator's news");
    RunResult fresh = kohcfg({"install", "/wdir", "w"});
    EXPECT_EQ(fresh.status, 0) << fresh.out;
    EXPECT_NE(fresh.out.find(refused("news.htm")), std::string::npos) << fresh.out;
    EXPECT_EQ(dir.read("w/news.htm"), "the administrator's news");
}

TEST_F(AuthorLimits, AddcompKeepsTheArchivesAndDatabasesOfTheLanguage) {
    mainWith("w/en_US/", {"news.htm"});
    component("w/en_US/guide.zip", "Guide", "", {{"guide/t.htm", "T", {}}},
              {{"updates/updates.htm", updatesPage({"main.zip", "prod.toc", "news.htm"})},
               {"updates/main.zip", "author's main.zip"},
               {"updates/prod.toc", "author's prod.toc"},
               {"updates/news.htm", "newer news"}});
    for (std::vector<std::string> args : {std::vector<std::string>{"addprod", "/prod", "prod"},
                                          {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w"},
                                          {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main"}}) {
        args.push_back("/ostra");
        ASSERT_EQ(kohcfg(args).status, 0) << args[0];
    }
    const std::string archive = dir.read("w/en_US/main.zip");
    RunResult r = kohcfg({"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "guide", "/ostra"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(refused("main.zip", "guide") + refused("prod.toc", "guide")), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("w/en_US/main.zip"), archive);
    EXPECT_NE(dump("w/en_US/prod.toc").find("file \"main/a.htm\""), std::string::npos);
    // The dates are equal: the first component's news stays.
    EXPECT_EQ(dir.read("w/en_US/news.htm"), "news");
}

// A symbolic link where kohcfg would write or delete, other than the file
// it replaces itself, ends the run: message 121 names it, everything the
// run did is taken back, nothing outside changes.
TEST_F(AuthorLimits, NothingIsWrittenOrDeletedThroughALink) {
    mainWith("w/", {"news.htm", "sub/x.htm"});
    dir.write("w/sub/.keep", "");
    ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
    ASSERT_EQ(dir.read("w/sub/x.htm"), "author's sub/x.htm");
    temp();
    const struct {
        const char* what;
        std::vector<std::string> links;  // made to outside's folder of the same name
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {"the index folder", {"prodmain"}, {"regen", "/prod", "prod"}, "w\\prodmain"},
        {"a folder on an update file's way", {"sub"}, {"regen", "/prod", "prod"}, "w\\sub"},
        {"the engine's work folder", {"work"}, {"regen", "/prod", "prod"}, "w\\work"},
        {"a folder inside the index folder", {"prodmain/sub"}, {"regen", "/prod", "prod"}, "w\\prodmain\\sub"},
        {"a folder of an update file to remove", {"sub"}, {"remove", "prod"}, "w\\sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string rel : {"prodmain", "sub", "work"}) {
            std::system(("rm -rf '" + dir.file("w/" + rel) + "' '" + outside.file(rel) + "'").c_str());
            mkdir(dir.file("w/" + rel).c_str(), 0755);
        }
        dir.write("w/sub/x.htm", "author's sub/x.htm");
        dir.write("w/prodmain/m.ixd", "M");
        outside.write("keep", "outside");
        for (const std::string& rel : c.links) {
            std::system(("rm -rf '" + dir.file("w/" + rel) + "'").c_str());
            outside.write(rel + "/x.htm", "outside " + rel);
            outside.write(rel + "/m.ixd", "outside " + rel);
            link(outside.file(rel), "w/" + rel);
        }
        // There the index folder in the archive holds a folder of its own.
        Members inner;
        if (c.named == "w\\prodmain\\sub") inner.push_back({"prodmain/sub/m.ixd", "author's index"});
        mainWith("w/", {"news.htm", "sub/x.htm"}, "news", inner);
        const std::map<std::string, std::string> before = state();
        const std::string listed = list();
        RunResult r = kohcfg(c.args);
        EXPECT_EQ(r.status, 8) << r.out;
        EXPECT_NE(r.out.find(throughLink(c.named)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.rfind(throughLink(c.named)), r.out.size() - throughLink(c.named).size()) << r.out;
        EXPECT_EQ(state(), before);
        EXPECT_EQ(list(), listed);
        for (const std::string& rel : c.links) {
            EXPECT_TRUE(isLink("w/" + rel));
            EXPECT_EQ(outside.read(rel + "/x.htm"), "outside " + rel);
            EXPECT_EQ(outside.read(rel + "/m.ixd"), "outside " + rel);
        }
        EXPECT_EQ(outside.read("keep"), "outside");
    }
}

TEST_F(AuthorLimits, AFailedInstallLeavesNothingItExtracted) {
    // The index is extracted and registered before the search form turns
    // out to have no form: no unit succeeds (status 4).
    mainWith("w/", {"news.htm"}, "news", {{"control/hgcsrch.htm", "<html><body>no form here</body></html>"}});
    temp();
    const std::map<std::string, std::string> before = state();
    RunResult r = kohcfg({"install", "/wdir", "w"});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("No valid help files were found to install.\n"), std::string::npos) << r.out;
    EXPECT_EQ(state(), before);
    // The index it registered is deleted again.
    std::string log = standinLog();
    EXPECT_NE(log.find("[sxrmtupd]"), std::string::npos) << log;
    EXPECT_NE(log.find("[sxrixdel] [prodmain]"), std::string::npos) << log;
    EXPECT_EQ(list(), "No products were found in the configuration file\n");
}

}  // namespace
