// addcomp and remcomp (Ostra mode), end to end: one component at a time
// into and out of a language made with addprod and addlang.
#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

class ComponentCommands : public KohcfgTest {
protected:
    // The assertions here are fatal, so a test body does not run on a half-made product.
    void SetUp() override {
        // The only archive here with control/helpcfg.htm, which the first component of a language
        // must have, so the tests add main before guide. Its frame and two pages make the 3
        // entries that the import reports.
        component("w/en_US/main.zip", "Main Book", "prodmain",
                  {{"$main/frame.htm", "Book", {{"main/a.htm", "Page A", {}}, {"main/b.htm", "Page B", {}}}}},
                  {{"control/helpcfg.htm", description("prod: The Product Help", {"main", "guide"})},
                   {"hgssrch.htm", searchForm()},
                   {"updates/updates.htm", "<html><body><ul><li><a href=\"news.htm\">n</a></ul></body></html>"},
                   {"updates/news.htm", "news"}});
        // Written by hand because the navigation page matters in detail. The listing shows the
        // component under its h1, User Guide, and not under the title g, and takes the index
        // prodguid from the meta tag. The two links, the _After one and Tutorial, are the 2
        // entries imported.
        archive("w/en_US/guide.zip", {{"control/nav.htm",
                                       "<html><head><title>g</title><meta name=\"indexname\" content=\"prodguid\">"
                                       "</head><body><h1>User Guide</h1>\n"
                                       "<ol><li><a href=\"main/b.htm\">_After Page B</a>\n"
                                       "<ul><li><a href=\"guide/t.htm\">Tutorial</a></ul></ol>\n</body></html>\n"}});
        // A readable archive with a page, so that only the hyphen in the name can cause its
        // refusal.
        component("w/en_US/bad-name.zip", "Bad", "", {{"x.htm", "x", {}}});
        archive("w/en_US/nonav.zip", {{"x.htm", "x"}});
        // The one item of this navigation page names the page itself, so following it would never
        // end.
        archive("w/en_US/loops.zip",
                {{"control/nav.htm", "<html><body><ul><li>!control/nav.htm Again</ul></body></html>\n"}});
        // It has no control/helpcfg.htm, so it cannot be the first component of de_DE, which the
        // refusals below rely on.
        component("w/de_DE/guide.zip", "Guide", "", {{"guide/t.htm", "T", {}}});
        // The product comes first, since addlang names it.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"addprod", "/prod", "prod"},
                                                     {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w"},
                                                     {"addlang", "/prod", "prod", "/lang", "de_DE", "/wdir", "w"}}) {
            // The list's elements are const, so the flag is added to a copy.
            std::vector<std::string> ostra = args;
            ostra.push_back("/ostra");
            ASSERT_EQ(kohcfg(ostra).status, 0);
        }
    }
    // The arguments come by value: adding the flag leaves the caller's vector as it was.
    RunResult ostra(std::vector<std::string> args) {
        args.push_back("/ostra");
        return kohcfg(args);
    }
    RunResult addcomp(const std::string& component, const std::string& language = "en_US") {
        return ostra({"addcomp", "/prod", "prod", "/lang", language, "/comp", component});
    }
};

TEST_F(ComponentCommands, AddingComponentsOneByOne) {
    RunResult r = addcomp("main");
    // The first component has no Merging line; the second, below, reports guide.toc going into
    // prod.toc.
    EXPECT_EQ(r.out,
              "Importing navigation entries for component main.\nImported 3 entries\n"
              "Updating search form hgssrch.htm\n"
              "The component main was added to the en_US language entry for prod.\n");
    EXPECT_EQ(r.status, 0);
    r = addcomp("guide");
    EXPECT_EQ(r.out,
              "Importing navigation entries for component guide.\nImported 2 entries\n"
              "Merging w\\en_US\\guide.toc to w\\en_US\\prod.toc\n"
              "Updating search form hgssrch.htm\n"
              "The component guide was added to the en_US language entry for prod.\n");
    EXPECT_EQ(r.status, 0);
    // The first component's description titled the language and the
    // product; the language lists the update file it installed (so the
    // second addcomp could replace it, and remove deletes it).
    EXPECT_EQ(list(),
              "Product: prod (The Product Help)\n"
              "   No writable directory\n"
              "   Language: en_US \"The Product Help\"\n"
              "      Writable path: w\n"
              "      Update files: news.htm \n"
              "   Comp: main (Main Book)\n"
              "        Zip file: w\\en_US\\main.zip\n"
              "        Index: prodmain\n"
              "   Comp: guide (User Guide)\n"
              "        Zip file: w\\en_US\\guide.zip\n"
              "        Index: prodguid\n"
              "   Language: de_DE \"prod de_DE\"\n"
              "      Writable path: w\n"
              "      No update files for this language\n");
    std::string toc = dump("w/en_US/prod.toc");
    // The second component added has number 2 in the merged database.
    EXPECT_NE(toc.find("comp 2 file \"guide/t.htm\" title \"Tutorial\""), std::string::npos) << toc;
    EXPECT_EQ(dir.read("w/en_US/news.htm"), "news");
    // Both indexes must stand in the form, in the order of addition and directly one after the
    // other, prodmain and then prodguid.
    EXPECT_NE(dir.read("w/en_US/hgssrch.htm")
                  .find("value=prodmain>\r\n        <input type=hidden name=SelectIndex "
                        "value=prodguid>"),
              std::string::npos);
    // Indexes are only recorded, never registered.
    EXPECT_EQ(standinLog(), "");
}

TEST_F(ComponentCommands, AddedWithLanguagesTheEntryStoresTheProductDirectory) {
    // Under /nls the entry is marked as one of a language, and kohwebx adds
    // the language to its directory: the entry stores the directory above it.
    ASSERT_EQ(ostra({"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/nls"}).status, 0);
    std::string listing = list();
    EXPECT_NE(listing.find("      Comp: main (Main Book)\n           Zip file: w\\$LANG\\main.zip\n"),
              std::string::npos)
        << listing;
    testsupport::RunOptions o;
    // The stored path is relative, w\$LANG\main.zip, so the CGI program has to run in the help
    // directory. With en_US from PATH_INFO in place of $LANG it reaches w/en_US/main.zip.
    o.cwd = dir.path();
    o.cleanEnv = true;
    o.setEnv = {{"PATH_INFO", "/en_US/prod/Extract/0/main/updates/news.htm"}, {"REQUEST_METHOD", "GET"}};
    RunResult page = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, o);
    // The length 4 is that of the page's whole text, news.
    EXPECT_EQ(page.out, "Content-type: text/html\nContent-Length: 4\n\nnews");
}

TEST_F(ComponentCommands, AdditionRefusals) {
    // With main present the first case meets a duplicate, while de_DE stays empty, so that guide
    // would be its first component.
    ASSERT_EQ(addcomp("main").status, 0);
    // A duplicate is only reported and gives status 0; the other refusals give 8. Two cases, loops
    // and guide in de_DE, fail after the import has begun. The last one leaves out /comp, and
    // under /quiet it says nothing.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main"},
         "A component entry main already exists for language en_US in product prod.\n",
         0},
        {{"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "bad-name"},
         "An invalid component name \"bad-name\" was specified. \nComponent names must be alphanumeric.\n",
         8},
        {{"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "nonav"},
         "The component nonav.zip was not in the specified directories, or else was\nmissing control/nav.htm.\n",
         8},
        {{"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "loops"},
         "Importing navigation entries for component loops\nA navigation file recursively imbeds itself in "
         "component loops.\nThe component is ignored.\nNo valid help files were found to install.\n",
         8},
        {{"addcomp", "/prod", "nobody", "/lang", "en_US", "/comp", "x"},
         "The specified product nobody is not known to the help system.\n",
         8},
        {{"addcomp", "/prod", "prod", "/lang", "fr_FR", "/comp", "x"},
         "The specified language fr_FR has not been added for this product.\n",
         8},
        {{"addcomp", "/prod", "prod", "/lang", "de_DE", "/comp", "guide"},
         "Importing navigation entries for component guide.\nImported 1 entries\n"
         "The first component, guide, did not have a control/helpcfg.htm file.\n",
         8},
        {{"addcomp", "/prod", "prod", "/lang", "en_US", "/quiet"}, "", 8},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because all cases run on the same directory and a leftover
        // should be blamed on the case that made it.
        std::map<std::string, std::string> before = snapshot();
        RunResult r = ostra(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[6];
        EXPECT_EQ(r.status, c.status) << c.args[6];
        // A refused addition changes nothing.
        EXPECT_EQ(snapshot(), before) << c.args[6] << ": " << differences(before, snapshot());
    }
}

TEST_F(ComponentCommands, RemovingComponentsRebuildsTheLanguage) {
    ASSERT_EQ(addcomp("main").status, 0);
    ASSERT_EQ(addcomp("guide").status, 0);
    // Component names are compared with case, so GUIDE is not guide. Not finding it is no failure:
    // the status is 0.
    RunResult r = ostra({"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "GUIDE"});
    EXPECT_EQ(r.out, "The component GUIDE was not found in language en_US, product prod.\n");
    EXPECT_EQ(r.status, 0);

    // Even with /quiet the message about the removal is printed.
    r = ostra({"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "guide", "/quiet"});
    EXPECT_EQ(r.out, "The component guide was removed from the en_US language entry for prod.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("w/en_US/guide.toc"));
    // The product's database is main's again, merged from the database of
    // the earlier import.
    EXPECT_EQ(dump("w/en_US/prod.toc"), dump("w/en_US/main.toc"));
    // The form is made again too, without the index of the removed component.
    EXPECT_EQ(dir.read("w/en_US/hgssrch.htm").find("prodguid"), std::string::npos);
    EXPECT_EQ(list({"/comp", "guide"}).find("Comp:"), std::string::npos);

    // No component is left to rebuild from, so the generated files and the installed update file
    // go; the archive, which kohcfg did not make, stays.
    r = ostra({"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main"});
    EXPECT_EQ(r.out, "The component main was removed from the en_US language entry for prod.\n");
    for (const char* gone : {"w/en_US/prod.toc", "w/en_US/main.toc", "w/en_US/hgssrch.htm", "w/en_US/news.htm"})
        EXPECT_FALSE(dir.exists(gone)) << gone;
    EXPECT_TRUE(dir.exists("w/en_US/main.zip"));
    // An unknown product fails with 8, unlike the unknown component above.
    EXPECT_EQ(ostra({"remcomp", "/prod", "nobody", "/lang", "en_US", "/comp", "main"}).status, 8);
}

TEST_F(ComponentCommands, AFailedRemovalBringsTheDeletedFilesBack) {
    ASSERT_EQ(addcomp("main").status, 0);
    ASSERT_EQ(addcomp("guide").status, 0);
    const std::map<std::string, std::string> before = snapshot();
    // Called directly, with /ostra written out, because ostra passes no environment. The fault
    // concerns the writing of kohelp.cfg. Removing main, whose update file news.htm would go as
    // well, gives the run more to bring back.
    RunResult r = kohcfg({"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra", "/quiet"},
                         {{"KOH_FAULTS", "write:kohelp.cfg:1"}});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(snapshot(), before);
}

// The language is rebuilt from the components that stay: one whose
// archive is no longer whole fails the removal, and nothing changes.
TEST_F(ComponentCommands, ARemovalWhoseRemainingComponentCannotBeReadChangesNothing) {
    ASSERT_EQ(addcomp("main").status, 0);
    ASSERT_EQ(addcomp("guide").status, 0);
    std::string bytes = dir.read("w/en_US/main.zip");
    // A zip file keeps its central directory at the end, so the first half alone cannot be read as
    // an archive.
    dir.write("w/en_US/main.zip", bytes.substr(0, bytes.size() / 2));
    // Taken after the cut, so the shortened archive belongs to the state that must remain.
    const std::map<std::string, std::string> before = snapshot();
    // The component removed is the intact one; the failure comes from main, which stays.
    RunResult r = ostra({"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "guide", "/quiet"});
    EXPECT_NE(r.out.find("An error occurred while attempting to remove component guide.\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ComponentCommands, RemoveTakesAnOstraProductWithItsLanguages) {
    ASSERT_EQ(addcomp("main").status, 0);
    ASSERT_EQ(addcomp("guide").status, 0);
    // No /ostra here: remove handles a product made in that mode without the flag.
    RunResult r = kohcfg({"remove", "prod"});
    // Languages and components go in the order they were added. de_DE never got a component, so
    // only its generated files are mentioned. The last message ends without a newline.
    EXPECT_EQ(r.out,
              "Removing language en_US\nRemoving component main\nRemoving component guide\nRemoving generated files\n"
              "Removing language de_DE\nRemoving generated files\n"
              "This was the only product in the configuration, so kohelp.cfg has been removed.");
    EXPECT_EQ(r.status, 0);
    // The files generated in the language's own writable directory went.
    for (const char* gone :
         {"w/en_US/prod.toc", "w/en_US/main.toc", "w/en_US/guide.toc", "w/en_US/hgssrch.htm", "w/en_US/news.htm"})
        EXPECT_FALSE(dir.exists(gone)) << gone;
    EXPECT_TRUE(dir.exists("w/en_US/main.zip"));
    // The common end of each line in the log: the working directory and SXRINSTSRV the command ran
    // with.
    const std::string at = " cwd=[@] SXRINSTSRV=[@]\n";
    // For each component's index the server is started, then the index deleted, then its mapping,
    // prodmain before prodguid. This happens although addcomp only recorded the indexes.
    EXPECT_EQ(standinLog(), "[sxrss] [start] [server]" + at + "[sxrixdel] [prodmain]" + at +
                                "[sxrdomap] [-d] [prodmain]" + at + "[sxrss] [start] [server]" + at +
                                "[sxrixdel] [prodguid]" + at + "[sxrdomap] [-d] [prodguid]" + at);
}

}  // namespace
