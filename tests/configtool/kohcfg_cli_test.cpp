// kohcfg's start-up, options, dispatch and its simple commands, run as a
// user runs them: the built program in a directory, stdout bytes and status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

const std::string kTitle = "kohcfg - Change product or component configuration in the Halvern Help System\n";
const std::string kErrorHeading = "Error in kohcfg command\n\n";
const std::string kGeneral =
    "kohcfg - Change product or component configuration in the Halvern Help System\n\n"
    "For details on specific commands, type kohcfg help command-name.\nThe supported commands are:\n\n"
    "install  - add or update a product's help information\n"
    "regen    - regenerate help information for an updated product\n"
    "remove   - remove help information for a product\n"
    "list     - list information for a product or all products\n"
    "hash     - return the hash value used for a given string\n"
    "renindex - renames the specified search index\n"
    "help     - show help on the specified command.\n\n";
const std::string kHashUsage =
    "   kohcfg hash [/prod] name\n       Returns and prints the help system hash value for name. For ensuring\n"
    "       hash value uniqueness among product and component names.\n";

std::string hashLine(int value) {
    return "The hash value for such a product or component name would be " + std::to_string(value) + ".\n";
}

class Kohcfg : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
        if (options.cwd.empty()) options.cwd = dir.path();
        options.unsetEnv.push_back("KOHCFG_LOG");
        return testsupport::runProgram(testsupport::binPath("kohcfg"), args, options);
    }
    RunResult runLogged(const std::vector<std::string>& args, const std::string& log) {
        RunOptions o;
        o.cwd = dir.path();
        o.setEnv["KOHCFG_LOG"] = log;
        return testsupport::runProgram(testsupport::binPath("kohcfg"), args, o);
    }
    TempDir dir;  // no catalog: built-in texts
};

struct Golden {
    std::vector<std::string> args;
    std::string out;
    int status;
};

TEST_F(Kohcfg, GoldenOutputWithoutCatalog) {
    const Golden cases[] = {
        {{}, kGeneral, 0},
        {{"help"}, kGeneral, 0},
        {{"help", "/quiet"}, kGeneral, 0},
        {{"help", "/ostra"}, kGeneral, 0},  // the general text keeps its "/" options
        {{"help", "frobnicate"}, kTitle + kGeneral, 0},
        {{"help", "install"}, kTitle + kErrorHeading, 0},
        {{"help", "hash", "ignored"}, kTitle + kHashUsage, 0},
        {{"help", "hash", "/ostra"},
         kTitle + "   kohcfg hash [-prod] name\n       Returns and prints the help system hash value for name. For "
                  "ensuring\n       hash value uniqueness among product and component names.\n",
         0},
        {{"help", "remsamp", "/ostra"},
         kTitle +
             "   kohcfg remsamp -p product\n      Removes the samples directory entry for the specified product.\n",
         0},
        {{"frobnicate"}, kErrorHeading + kGeneral, 12},
        {{"/quiet", "list"}, kErrorHeading + kGeneral, 12},
        {{"install", "/ostra"},
         "The command install is not supported on this operating system\n" + kErrorHeading + kGeneral,
         12},
        {{"Regen", "/ostra"},
         "The command Regen is not supported on this operating system\n" + kErrorHeading + kGeneral,
         12},
        {{"install", "/ostra", "/quiet"}, kErrorHeading + kGeneral, 12},
        {{"addprod"}, "The command addprod is not supported on this operating system\n" + kErrorHeading + kGeneral, 12},
        {{"version"}, "kohcfg: 1.2.2.1\n", 0},
        {{"VERSION", "/quiet"}, "kohcfg: 1.2.2.1\n", 0},
        {{"hash", "main"}, hashLine(165), 165},
        {{"hash", "Main"}, hashLine(165), 165},
        {{"hash", "a#b"}, hashLine(97), 97},
        {{"hash", "#x"}, hashLine(0), 0},
        {{"hash", "/prod", "main"}, hashLine(165), 165},
        {{"hash", "x", "/prod", "y"}, hashLine(120), 120},
        {{"hash", "main", "/quiet"}, hashLine(165), 165},
        {{"hash"}, kTitle + kHashUsage, 0},
        {{"hash", "/quiet"}, "", 0},
        // A value option as the last word: message 14, the command still runs.
        {{"hash", "/prod"}, "The option /prod was missing its required parameter.\n" + kTitle + kHashUsage, 0},
        // The next word is the value whatever it looks like: not quiet.
        {{"hash", "/p", "/q"}, hashLine(('/' + 'q') % 256), ('/' + 'q') % 256},
        // A word that only begins with the option's letter matches nothing.
        {{"hash", "/pr", "x"}, hashLine('x'), 'x'},
        // Option words are case-sensitive: /PROD is ignored, x is positional.
        {{"hash", "/PROD", "x"}, hashLine('x'), 'x'},
        // A word with a second "/" is a path, not an option.
        {{"hash", "/a/b"}, hashLine(('/' + 'a' + '/' + 'b') % 256), ('/' + 'a' + '/' + 'b') % 256},
    };
    for (const Golden& c : cases) {
        RunResult r = run(c.args);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.err, "") << label;
    }
}

TEST_F(Kohcfg, GeneratedCatalogGivesTheSameTextsAndTheInstallUsage) {
    std::string cat = testsupport::binPath("kohwebx.cat");
    ASSERT_EQ(testsupport::runProgram("/bin/cp", {cat, dir.file("kohwebx.cat")}).status, 0);
    EXPECT_EQ(run({}).out, kGeneral);
    EXPECT_EQ(run({"hash"}).out, kTitle + kHashUsage);
    EXPECT_EQ(run({"hash", "main"}).out, hashLine(165));
    RunResult install = run({"help", "install"});
    EXPECT_EQ(install.out.rfind(kTitle + "   kohcfg install parameters\n", 0), 0u) << install.out;
    EXPECT_NE(install.out.find("     /wdir writeable-directory\n"), std::string::npos);
    RunResult ostra = run({"help", "install", "/ostra"});
    EXPECT_NE(ostra.out.find("     -wdir writeable-directory\n"), std::string::npos);
}

TEST_F(Kohcfg, CatalogTextsPlaceholdersAndMissingNumbers) {
    testsupport::makeCatalog(dir.file("kohwebx.cat"),
                             "$quote \"\n$set 4\n14 \"start(%1)\\n\"\n45 \"hash %1 100%% %2\\n\"\n");
    EXPECT_EQ(run({"hash", "ab"}).out, "hash 195 100% %2\n");
    // A number the catalog lacks.
    EXPECT_EQ(run({"hash"}).out,
              "The requested message was not in the catalog.\n"
              "The requested message was not in the catalog.\n");
    // A message before the from option reads the start directory's catalog,
    // one after it the from directory's.
    TempDir other;
    testsupport::makeCatalog(other.file("kohwebx.cat"), "$quote \"\n$set 4\n45 \"other %1\\n\"\n");
    RunResult r = run({"hash", "ab", "/l", "", "/from", other.path()});
    EXPECT_EQ(r.out, "start(/l)\nother 195\n");
    // A from directory without a catalog: built-in texts.
    TempDir empty;
    EXPECT_EQ(run({"hash", "ab", "/from", empty.path()}).out, hashLine(195));
}

TEST_F(Kohcfg, FromChangesTheCurrentDirectory) {
    // A relative from directory is resolved once, before it is entered: the
    // catalog and "kohelp.cfg" are the ones in it, not below it.
    dir.write("sub/sub/placeholder", "");
    testsupport::makeCatalog(dir.file("sub/kohwebx.cat"), "$quote \"\n$set 4\n45 \"outer %1\\n\"\n");
    testsupport::makeCatalog(dir.file("sub/sub/kohwebx.cat"), "$quote \"\n$set 4\n45 \"inner %1\\n\"\n");
    EXPECT_EQ(run({"hash", "ab", "/from", "sub"}).out, "outer 195\n");
    EXPECT_EQ(run({"hash", "ab", "/f", "d:" + dir.path() + "\\sub"}).out, "outer 195\n");
    EXPECT_EQ(run({"hash", "ab", "/from", "sub\\sub"}).out, "inner 195\n");

    dir.write("inst/placeholder", "");
    RunResult r = run({"addprod", "/prod", "P", "/ostra", "/from", "inst"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir.exists("inst/kohelp.cfg"));
    EXPECT_FALSE(dir.exists("inst/inst"));
}

TEST_F(Kohcfg, FromWithoutAValueKeepsTheStartDirectory) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"addprod", "/prod", "P", "/ostra", "/from"},
                                                 {"addprod", "/prod", "Q", "/ostra", "/from", ""}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, "The option " + args[4] +
                             " was missing its required parameter.\n"
                             "A product entry was added to the help system for product " +
                             args[2] + ".\n");
        EXPECT_EQ(r.status, 0);
    }
    // Both in the start directory's kohelp.cfg, none at the root.
    EXPECT_EQ(run({"list"}).out,
              "Product: P (Product P)\n   No writable directory\n      No update files for this product\n"
              "Product: Q (Product Q)\n   No writable directory\n      No update files for this product\n");
}

TEST_F(Kohcfg, LogFileTakesEveryMessage) {
    std::string log = dir.file("out.log");
    RunResult r = runLogged({"hash", "main", "/quiet"}, log);
    EXPECT_EQ(r.out,
              "Output will be written to log file " + log + "\n(specified by KOHCFG_LOG environment variable)\n");
    EXPECT_EQ(r.status, 165);
    EXPECT_EQ(dir.read("out.log"), hashLine(165));
    // Appended, not replaced; info messages reach the log even when quiet.
    runLogged({"install", "/ostra", "/quiet"}, log);
    EXPECT_EQ(dir.read("out.log"), hashLine(165) + "The command install is not supported on this operating system\n" +
                                       kErrorHeading + kGeneral);
}

TEST_F(Kohcfg, HelpAndNoArgumentsIgnoreTheLogFile) {
    std::string log = dir.file("out.log");
    EXPECT_EQ(runLogged({}, log).out, kGeneral);
    RunResult help = runLogged({"help", "hash"}, log);
    EXPECT_EQ(help.out, "Output will be written to log file " + log +
                            "\n(specified by KOHCFG_LOG environment variable)\n" + kTitle + kHashUsage);
    EXPECT_FALSE(dir.exists("out.log") && !dir.read("out.log").empty());
}

TEST_F(Kohcfg, LogFileThatCannotBeOpened) {
    // A folder that is not there, and the variable set but empty.
    for (const std::string& log : {dir.file("no/such/dir/out.log"), std::string()}) {
        RunResult r = runLogged({"hash", "main"}, log);
        EXPECT_EQ(r.out, "Could not open log file " + log + " \n(specified by KOHCFG_LOG environment variable)\n" +
                             hashLine(165))
            << "KOHCFG_LOG=" << log;
        EXPECT_EQ(r.status, 165);
    }
}

}  // namespace

namespace {

// Standard output that cannot be written ends every command that prints
// with a failure: the version, help, the list of a database that is not
// there and its message, and the usage.
TEST(KohcfgOutput, OutputThatCannotBeWrittenFailsTheCommand) {
    testsupport::TempDir dir;
    for (const char* words : {"version", "help", "help list", "list", "list /prod none", "hash main", ""}) {
        RunOptions options;
        options.cwd = dir.path();
        options.unsetEnv.push_back("KOHCFG_LOG");
        RunResult full = testsupport::runProgram(
            "/bin/sh", {"-c", std::string("\"$0\" ") + words + " > /dev/full", testsupport::binPath("kohcfg")},
            options);
        EXPECT_EQ(full.status, 8) << words;
    }
}

}  // namespace
