// kohcfg install of component archives made with plain "zip" (members
// deflated): each such archive is named, with how components are built, and
// is not used; stored archives beside it install as before.
#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

// Both tests build their archives from the same page set, so the only differences between a
// refused archive and an installed one are how its members are stored and the extra description
// page.
class CompressedArchives : public KohcfgTest {
protected:
    Members members(const std::string& title) {
        // Repeating one line makes the page shrink well: each pass adds 34 characters, so the loop
        // stops after 59 passes at 2006.
        std::string text;
        while (text.size() < 2000) text += "<p>Text that compresses well.</p>\n";
        return {{"control/nav.htm", navPage(title, "", {{"main/a.htm", "Page A", {}}})},
                {"a.htm", "<html><body>" + text + "</body></html>"}};
    }
};

const char kNamed[] =
    "The archive w\\main.zip has members stored compressed, and the help system reads only stored members.\n"
    "Help components are built with stored members (zip -0). The archive is not used.\n";

TEST_F(CompressedArchives, AreNamedAndNotUsed) {
    // The last argument asks for deflated members; the path has to stay w/main.zip because the
    // expected message spells it out.
    helpfixture::writeArchive(dir.file("w/main.zip"), members("Main Book"), true);
    RunResult r = kohcfg({"install", "/wdir", "w", "/prod", "prod"});
    EXPECT_EQ(r.out, std::string(kNamed) + "No valid help files were found to install.\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(list(), "No products were found in the configuration file\n");
}

TEST_F(CompressedArchives, BesideAStoredComponent) {
    Members main = members("Main Book");
    // The product's description lists guide as well, so a refused archive for a listed component
    // must not stop main from installing with status 0.
    main.push_back({"control/helpcfg.htm", description("prod: The Product Help", {"main", "guide"})});
    archive("w/main.zip", main);
    helpfixture::writeArchive(dir.file("w/guide.zip"), members("Guide"), true);
    RunResult r = kohcfg({"install", "/wdir", "w"});
    EXPECT_NE(r.out.find("The archive w\\guide.zip has members stored compressed"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    std::string listed = list();
    EXPECT_NE(listed.find("Comp: main (Main Book)"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Comp: guide"), std::string::npos) << listed;
}

}  // namespace
