// The commands that add and remove single entries of "kohelp.cfg" (addprod,
// addlang, remprod, remlang, addsamp, remsamp) and remove, end to end.
#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

// One command line with the complete output and exit status it must give.
struct Step {
    std::vector<std::string> args;
    std::string out;
    int status;
};

class EntryCommands : public KohcfgTest {
protected:
    // Runs the commands in order in one directory, so each step starts from what the earlier ones
    // left and reordering a list changes its expected results. A mismatch doesn't stop the run, so
    // one wrong step can make later ones fail too; the joined arguments in the failure text show
    // which command it was.
    void steps(const std::vector<Step>& list) {
        for (const Step& s : list) {
            RunResult r = kohcfg(s.args);
            std::string what;
            for (const std::string& a : s.args) what += a + " ";
            EXPECT_EQ(r.out, s.out) << what;
            EXPECT_EQ(r.status, s.status) << what;
        }
    }
};

const char kErrorHeading[] = "Error in kohcfg command\n\n";
// Kept as a std::string because the tests concatenate it and use its length to cut the title off
// help output.
const std::string kTitle = "kohcfg - Change product or component configuration in the Halvern Help System\n";

TEST_F(EntryCommands, ProductsAndLanguagesByHand) {
    // Product names match without regard to case, so myprod2 collides with MyProd2, while messages
    // repeat the spelling typed. Adding an entry that already exists is reported but ends with
    // status 0; a bad name, an unknown product or a removal blocked by a language ends with 8.
    // Other is added last so that a second product is still there when MyProd2 is removed later.
    steps({
        {{"addprod", "/prod", "MyProd2", "/ostra"},
         "A product entry was added to the help system for product MyProd2.\n",
         0},
        {{"addprod", "/prod", "My-Prod", "/ostra"},
         "An invalid product name \"My-Prod\" was specified.\nProduct names must be alphanumeric.\n",
         8},
        {{"addprod", "/prod", "myprod2", "/ostra"},
         "An entry already exists for this product in kohelp.cfg - cannot overinstall.\n",
         0},
        {{"addlang", "/prod", "MyProd2", "/lang", "en_US", "/wdir", "help", "/ostra"},
         "A language entry en_US was added for product MyProd2.\n",
         0},
        {{"addlang", "/prod", "myprod2", "/lang", "de_DE", "/wdir", "d:\\help", "/rdir", "e:\\ro", "/ostra"},
         "A language entry de_DE was added for product myprod2.\n",
         0},
        {{"addlang", "/prod", "MyProd2", "/lang", "en_US", "/wdir", "x", "/ostra"},
         "A language entry en_US already exists for product MyProd2 in kohelp.cfg.",
         0},
        {{"addlang", "/prod", "Nobody", "/lang", "en_US", "/wdir", "x", "/ostra"},
         "The specified product Nobody is not known to the help system.\n",
         8},
        {{"remprod", "/prod", "MyProd2", "/ostra"},
         "The product MyProd2 cannot be removed because language en_US is associated with it.\n",
         8},
        {{"addprod", "/prod", "Other", "/ostra"},
         "A product entry was added to the help system for product Other.\n",
         0},
    });
    // The title of de_DE begins with myprod2 because it takes the spelling given to addlang, not
    // the one stored for the product. The rejected second en_US left the path at help, not x.
    EXPECT_EQ(list(),
              "Product: MyProd2 (Product MyProd2)\n"
              "   No writable directory\n"
              "   Language: en_US \"MyProd2 en_US\"\n"
              "      Writable path: help\n"
              "      No update files for this language\n"
              "   Language: de_DE \"myprod2 de_DE\"\n"
              "      Writable path: d:\\help\n"
              "      Readonly path: e:\\ro\n"
              "      No update files for this language\n"
              "Product: Other (Product Other)\n"
              "   No writable directory\n"
              "      No update files for this product\n");

    // remlang removes the language's generated files and nothing else.
    for (const char* f : {"MyProd2.toc", "hgssrch.htm", "hgcsrch.htm", "other.htm"})
        dir.write(std::string("help/en_US/") + f, f);
    // The /comp argument draws the usage text but does not stop the removal, so the output holds
    // both and the status is still 0.
    RunResult r = kohcfg({"remlang", "/prod", "MyProd2", "/lang", "en_US", "/comp", "x", "/ostra"});
    // The usage without the error heading (remlang has no text of its own),
    // then the removal.
    EXPECT_EQ(r.out, kTitle + kohcfg({"help"}).out + "The language entry en_US was removed from product MyProd2.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("help/en_US/MyProd2.toc"));
    EXPECT_FALSE(dir.exists("help/en_US/hgssrch.htm"));
    EXPECT_FALSE(dir.exists("help/en_US/hgcsrch.htm"));
    // The files sit in the writable path joined with the language, help/en_US. A file that is not
    // one of the generated names has to survive there.
    EXPECT_TRUE(dir.exists("help/en_US/other.htm"));
    // The order matters: de_DE must go before remprod can succeed, and Other must go last to reach
    // the message about the only product. An unknown product gives status 0 from remprod, although
    // addlang gives 8 for one.
    steps({
        {{"remlang", "/prod", "MyProd2", "/lang", "en_US", "/ostra"},
         "The specified language en_US has not been added for this product.\n",
         8},
        {{"remlang", "/prod", "MyProd2", "/lang", "de_DE", "/ostra"},
         "The language entry de_DE was removed from product MyProd2.\n",
         0},
        {{"remprod", "/prod", "Nobody", "/ostra"},
         "The specified product Nobody is not known to the help system.\n",
         0},
        {{"remprod", "/prod", "myprod2", "/ostra"},
         "The product myprod2 was removed from the configuration file.\n",
         0},
        {{"remprod", "/prod", "Other", "/ostra"},
         "This was the only product in the configuration, so kohelp.cfg has been removed.",
         0},
    });
    // Removing the last product deletes the configuration file itself instead of leaving an empty
    // one.
    EXPECT_FALSE(dir.exists("kohelp.cfg"));
}

TEST_F(EntryCommands, UsageAndModes) {
    // The expected texts come from running help while this list is built, before its first step.
    // Help for remove starts with the title, which is cut off by its length because the error
    // heading stands in its place. A missing product shows usage even with /quiet for remprod and
    // remove, but nothing for the two sample commands. The last two steps show that the mode
    // matters both ways: addprod is refused without /ostra and remove is refused with it, each
    // with status 12.
    steps({
        {{"addprod", "/ostra"},
         std::string(kErrorHeading) + "   kohcfg addprod -prod product \n" +
             "       Creates a product entry in the help system configuration file.\n"
             "       Supported on Ostra only.\n\n     -prod product\n"
             "       The product name as it will be known by the help system. One word.\n\n"
             "    Addprod assumes an NLS-enabled environment so no writable or readonly\n"
             "    paths need be specified. If they are specified they are ignored.\n",
         8},
        {{"remprod", "/ostra", "/quiet"}, std::string(kErrorHeading) + kohcfg({"help"}).out, 0},
        {{"addsamp", "/quiet"}, "", 8},
        {{"remsamp", "/ostra", "/quiet"}, "", 8},
        {{"remove", "/quiet"}, std::string(kErrorHeading) + kohcfg({"help", "remove"}).out.substr(kTitle.size()), 0},
        {{"addprod", "/prod", "P"},
         "The command addprod is not supported on this operating system\n" + std::string(kErrorHeading) +
             kohcfg({"help"}).out,
         12},
        {{"remove", "/prod", "P", "/ostra"},
         "The command remove is not supported on this operating system\n" + std::string(kErrorHeading) +
             kohcfg({"help"}).out,
         12},
    });
}

TEST_F(EntryCommands, SamplesDirectory) {
    // This makes samples a real directory, so that only the step naming nowhere draws the warning.
    dir.write("samples/hello/x.c", "int x;");
    ASSERT_EQ(kohcfg({"addprod", "/prod", "P3", "/ostra"}).status, 0);
    // A directory that can't be accessed is still recorded, with status 0. The second addsamp then
    // replaces nowhere instead of adding another entry, and works with /ostra as well as without
    // it.
    steps({
        {{"addsamp", "/prod", "P3", "/rdir", "nowhere"},
         "Warning: could not access the samples directory nowhere.\nProduct P3 was updated with samples directory "
         "nowhere\n",
         0},
        {{"addsamp", "/prod", "p3", "/rdir", "samples", "/ostra"},
         "Product p3 was updated with samples directory samples\n",
         0},
        {{"addsamp", "/prod", "Nobody", "/rdir", "samples"},
         "The specified product Nobody is not known to the help system.\n",
         8},
        // A product with a samples directory keeps its type when its first language comes.
        {{"addlang", "/prod", "P3", "/lang", "en_US", "/wdir", "w", "/ostra"},
         "A language entry en_US was added for product P3.\n",
         0},
    });
    // P3 keeps the line about no update files for the product even though it now has a language; a
    // product that gets its language without samples, as MyProd2 does in the first test, loses
    // that line.
    EXPECT_EQ(list(),
              "Product: P3 (Product P3)\n"
              "   No writable directory\n"
              "      No update files for this product\n"
              "   Samples directory: samples\n"
              "   Language: en_US \"P3 en_US\"\n"
              "      Writable path: w\n"
              "      No update files for this language\n");
    // Removing an entry that is already gone is reported but counts as success.
    steps({
        {{"remsamp", "/prod", "P3"}, "The samples directory entry was removed for product P3.\n", 0},
        {{"remsamp", "/prod", "P3", "/ostra"}, "The samples directory entry for product P3 could not be found.\n", 0},
    });
    EXPECT_EQ(list().find("Samples"), std::string::npos);
}

class Remove : public KohcfgTest {
protected:
    // Installs a product of two components, each with its own index. The samples directory is set
    // to w, which also holds the archives, so the tests can show that remove leaves that directory
    // and its archives in place.
    void SetUp() override {
        mainComponent("w/main.zip");
        component("w/ref.zip", "Reference", "prodref1", {{"ref/r.htm", "R", {}}}, {{"prodref1/r.ixd", "R"}});
        ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
        ASSERT_EQ(kohcfg({"addsamp", "/prod", "prod", "/rdir", "w"}).status, 0);
        // Reading the log here drops the calls made by install, so that a test comparing the whole
        // log sees just those of remove.
        standinLog();
    }
};

TEST_F(Remove, TheProductWithItsGeneratedFiles) {
    RunResult r = kohcfg({"remove", "prod"});
    EXPECT_EQ(r.out,
              "Removing component main\nRemoving component ref\nRemoving generated files\n"
              "This was the only product in the configuration, so kohelp.cfg has been removed.");
    EXPECT_EQ(r.status, 0);
    // Comparing the full list of names catches any generated file left behind, not just the known
    // ones.
    std::vector<std::string> names;
    for (auto& f : snapshot()) names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{".temp", "w", "w/main.zip", "w/ref.zip"}));
    const std::string at = " cwd=[@] SXRINSTSRV=[@]\n";
    // Three calls are expected for each index, in component order: prodmain of main first, then
    // prodref1 of ref, six lines in all.
    EXPECT_EQ(standinLog(), "[sxrss] [start] [server]" + at + "[sxrixdel] [prodmain]" + at +
                                "[sxrdomap] [-d] [prodmain]" + at + "[sxrss] [start] [server]" + at +
                                "[sxrixdel] [prodref1]" + at + "[sxrdomap] [-d] [prodref1]" + at);
    // With the configuration file gone, a second remove still reports an unknown product.
    EXPECT_EQ(kohcfg({"remove", "/prod", "prod"}).out, "The specified product prod is not known to the help system.\n");
}

TEST_F(Remove, KeepsIndexFilesWithTheOptionAndOtherProducts) {
    // A second product keeps kohelp.cfg in existence, so the listing at the end can show that its
    // entry was left alone.
    ASSERT_EQ(kohcfg({"addprod", "/prod", "other", "/ostra"}).status, 0);
    // PROD finds prod regardless of case, and /quiet silences the progress lines checked in the
    // previous test.
    RunResult r = kohcfg({"remove", "/prod", "PROD", "/i", "/quiet", "/lang", "ja_JP"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    // With /i the index files keep their bytes while the generated pages still go. The option
    // spares the files only: the log shows that the index program is called all the same.
    EXPECT_EQ(dir.read("w/prodmain/m.ixd"), "M");
    EXPECT_EQ(dir.read("w/prodref1/r.ixd"), "R");
    EXPECT_FALSE(dir.exists("w/prod.toc"));
    EXPECT_FALSE(dir.exists("w/news.htm"));
    EXPECT_FALSE(dir.exists("w/hgssrch.htm"));
    EXPECT_NE(standinLog().find("[sxwixdel] [prodmain]"), std::string::npos);  // double-byte by the language
    EXPECT_EQ(list(),
              "Product: other (Product other)\n   No writable directory\n      No update files for this product\n");
}

}  // namespace
