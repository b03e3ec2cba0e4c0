// A help directory below folders whose names hold ".zip" (or end in it in
// another case): an archive is a file whose name ends in ".zip", so such a
// folder is never taken for one. The sample product is installed,
// regenerated, listed and served there, with the writable directory given
// relative to the help directory and as an absolute path.
#include <cctype>
#include <cstdlib>
#include <ostream>

#include "tests/install/InstallTest.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

struct FolderCase {
    const char* helpFolder;  // below a temporary directory
    bool absoluteWdir;       // /wdir as the absolute path of the product's folder
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.helpFolder << (c.absoluteWdir ? ", /wdir absolute" : ", /wdir relative");
}

class FolderNames : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override {
        help = base.file(GetParam().helpFolder);
        ASSERT_EQ(std::system(("mkdir -p '" + help + "'").c_str()), 0);
        RunResult made = testsupport::runProgram(
            "/usr/bin/python3", {std::string(KOH_SAMPLES) + "/make_sample_product.py", help + "/halhelp"});
        ASSERT_EQ(made.status, 0) << made.out;
        testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), help + "/kohwebx.cat"});
        wdir = GetParam().absoluteWdir ? help + "/halhelp" : "halhelp";
    }
    RunResult kohcfg(const std::vector<std::string>& args) const {
        RunOptions o;
        o.cwd = help;
        o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS"};
        return testsupport::runProgram(testsupport::binPath("kohcfg"), args, o);
    }
    RunResult cgi(const std::string& pathInfo) const {
        RunOptions o;
        o.cwd = help;
        o.cleanEnv = true;
        o.setEnv = {{"PATH_INFO", pathInfo}, {"SCRIPT_NAME", "/cgi-bin/kohwebx.exe"}, {"REQUEST_METHOD", "GET"}};
        return testsupport::runProgram(testsupport::binPath("kohwebx"), {}, o);
    }
    testsupport::TempDir base;
    std::string help;
    std::string wdir;
};

TEST_P(FolderNames, InstallRegenListAndServe) {
    RunResult installed = kohcfg({"install", "/wdir", wdir, "/quiet"});
    EXPECT_EQ(installed.out, "");
    EXPECT_EQ(installed.status, 0);
    RunResult listed = kohcfg({"list"});
    EXPECT_NE(listed.out.find("Product: halhelp ("), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("   Comp: guide ("), std::string::npos) << listed.out;
    // The product's navigation database is a file of its own, the merge of
    // both components.
    std::string dumped = testsupport::runProgram(NODEDUMP_PROGRAM, {help + "/halhelp/halhelp.toc"}).out;
    EXPECT_NE(dumped.find("file \"guide/tutorial.htm\""), std::string::npos) << dumped;
    RunResult regenerated = kohcfg({"regen", "/prod", "halhelp", "/quiet"});
    EXPECT_EQ(regenerated.out, "");
    EXPECT_EQ(regenerated.status, 0);
    EXPECT_EQ(kohcfg({"list"}).out, listed.out);

    RunResult toc = cgi("/en_us/halhelp/Expand/0/0");
    EXPECT_EQ(toc.status, 1);
    EXPECT_NE(toc.out.find(">Getting Started</td>"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find(">Reference</td>"), std::string::npos) << toc.out;
    RunResult page = cgi("/en_us/halhelp/Extract/0/guide/tutorial.htm");
    EXPECT_EQ(page.status, 0);
    EXPECT_NE(page.out.find("<title>Tutorial</title>"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("/guide/tutorial.htm\"><img src=\"../main/images/ngsynch.gif\""), std::string::npos)
        << page.out;
}

// The case's folder in a test name: letters and digits, "_" for the rest.
std::string caseName(const ::testing::TestParamInfo<FolderCase>& info) {
    std::string name = info.param.helpFolder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + (info.param.absoluteWdir ? "_absolute" : "_relative");
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderNames,
                         ::testing::Values(FolderCase{"srv/docs.zip/help", false},
                                           FolderCase{"srv/docs.zip/help", true}, FolderCase{"a.zipped", true},
                                           FolderCase{"b.ZIP", false}, FolderCase{"b.ZIP", true},
                                           FolderCase{"c.toc/d.htm", true}),
                         caseName);

}  // namespace
