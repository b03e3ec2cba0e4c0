// A failed open, a short write or a failed rename anywhere in addprod,
// addlang, addsamp, remsamp, remprod, remlang, addcomp, remcomp, regen and
// remove: each command is run once with the fault seam's trace to count its
// opens, writes and renames (the files put in place) of each file, then once
// for every one of them with that open failing (and every later open of the
// file), that write coming up short or that rename failing. Every such run
// ends with status 8, says why (message 47, or message 80 around the
// back-out; regen and addcomp may also do without what they could not open,
// or fail as they do for a missing archive or description), never prints the
// command's closing message, and leaves every file of the directory as it
// was, byte for byte and mode for mode, with no file of its own left.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

struct FaultCase {
    const char* name;
    std::vector<std::vector<std::string>> setup;  // commands that make the state the command starts from
    std::vector<std::string> command;
    const char* closing;  // the closing message of a run that succeeds
    // regen and addcomp: a failed open may be of an input the command does
    // without (a search form), and the run succeeds, with no file of its
    // own left; or the run ends with the command's own status and message
    // (2 for "kohelp.cfg", 4 for no usable archive, 8 for a missing
    // component). A failed run still leaves everything as it was.
    bool ownOutcomes = false;
};

// A file of the fault seam: the last component of a traced path, in lower
// case, and whether a traced path is one the seam's rule for it counts.
std::string seamName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    return name;
}

const char kUnableToOpen[] = "Unable to find component directory - kohelp.cfg may be locked or missing.\n";

std::string failedWriteMessage(const std::string& file) {
    return "\nInsufficient disk space or unwritable directory while trying to write:\n " + file +
           ". \nFree some space and try again.\n";
}

// The end of the output of a failed run: message 47 alone, or message 80,
// the back-out's lines and message 80 again with the same file.
::testing::AssertionResult reportsTheFailure(const std::string& out) {
    if (out.size() >= sizeof kUnableToOpen - 1 && out.compare(out.size() - (sizeof kUnableToOpen - 1), std::string::npos,
                                                            kUnableToOpen) == 0)
        return ::testing::AssertionSuccess();
    const std::string head = "\nInsufficient disk space or unwritable directory while trying to write:\n ";
    size_t first = out.find(head);
    if (first == std::string::npos) return ::testing::AssertionFailure() << "no failure message in:\n" << out;
    size_t nameEnd = out.find(". \n", first + head.size());
    std::string frame = failedWriteMessage(out.substr(first + head.size(), nameEnd - first - head.size()));
    if (out.size() < 2 * frame.size() || out.compare(out.size() - frame.size(), std::string::npos, frame) != 0)
        return ::testing::AssertionFailure() << "message 80 does not close:\n" << out;
    std::istringstream between(out.substr(first + frame.size(), out.size() - frame.size() - first - frame.size()));
    for (std::string line; std::getline(between, line);)
        if (line.rfind("Backing out ", 0) != 0) return ::testing::AssertionFailure() << "in the back-out: " << line;
    return ::testing::AssertionSuccess();
}

class FaultTable : public KohcfgTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        // A small product for remove: one component with an index, an
        // update file and a search form.
        mainComponent("w/main.zip");
        mainComponent("w/en_US/main.zip");  // for addcomp and remcomp (a language's directory)
        dir.write("samples/s.c", "int s;");
        temp();  // the runs' temporary directory, there from the start
        for (const auto& args : GetParam().setup) ASSERT_EQ(kohcfg(args).status, 0) << args[0];
        setUnusualModes();
        standinLog();
        saveTo(saved);
        before = state();
    }
    void restore() { restoreFrom(saved); }
    struct Events {
        int opens = 0, writes = 0, renames = 0;
    };
    // Per file of the seam, how many opens, writes and renames the command makes.
    std::map<std::string, Events> counts() {
        std::string trace = traced.file("trace");
        RunResult r = kohcfg(GetParam().command, {{"KOH_FAULTS", "trace:" + trace}});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(GetParam().closing), std::string::npos) << r.out;
        std::map<std::string, Events> result;
        std::ifstream in(trace);
        for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
            // A file of the run's own under a name made anew each run
            // ("up.htm" and six characters) cannot be named by a rule.
            if (std::regex_search(seamName(path), std::regex("\\.[a-z]+[a-z0-9]{6}$"))) continue;
            Events& e = result[seamName(path)];
            if (kind == "open") ++e.opens;
            else if (kind == "write") ++e.writes;
            else if (kind == "rename") ++e.renames;
            else ADD_FAILURE() << "unknown event in the trace: " << kind;
        }
        restore();
        return result;
    }
    void expectFailureLeavesEverything(const std::string& rule, bool mayPass = false) {
        RunResult r = kohcfg(GetParam().command, {{"KOH_FAULTS", rule}});
        bool own = GetParam().ownOutcomes;
        if (own && mayPass && r.status == 0) {
            EXPECT_NE(r.out.find(GetParam().closing), std::string::npos) << rule << "\n" << r.out;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << rule << "\n" << r.err;
            for (const auto& entry : state())
                EXPECT_EQ(entry.first.find(".koh"), std::string::npos) << rule << ": " << entry.first;
            restore();
            return;
        }
        if (own) {
            EXPECT_NE(r.status, 0) << rule << "\n" << r.out;
        } else {
            EXPECT_EQ(r.status, 8) << rule << "\n" << r.out;
            EXPECT_TRUE(reportsTheFailure(r.out)) << rule;
        }
        EXPECT_EQ(r.out.find(GetParam().closing), std::string::npos) << rule << "\n" << r.out;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << rule << "\n" << r.err;
        std::map<std::string, std::string> after = state();
        EXPECT_EQ(after, before) << rule << "\n" << r.out;
        if (after != before) restore();  // so that one fault shows once
    }
    testsupport::TempDir saved, traced;
    std::map<std::string, std::string> before;
};

TEST_P(FaultTable, EveryFailedOpenAndShortWriteLeavesTheFilesAsTheyWere) {
    std::map<std::string, Events> seen = counts();
    ASSERT_FALSE(seen.empty());
    int runs = 0;
    for (const auto& file : seen) {
        for (int n = 1; n <= file.second.opens; ++n, ++runs)
            expectFailureLeavesEverything("open:" + file.first + ":" + std::to_string(n) + ":60:0", true);
        for (int n = 1; n <= file.second.writes; ++n, ++runs)
            expectFailureLeavesEverything("write:" + file.first + ":" + std::to_string(n));
        for (int n = 1; n <= file.second.renames; ++n, ++runs)
            expectFailureLeavesEverything("rename:" + file.first + ":" + std::to_string(n) + ":60");
    }
    RecordProperty("faulted_runs", runs);
}

const char kProductAdded[] = "A product entry was added";

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultTable,
    ::testing::Values(
        FaultCase{"addprodCreating", {}, {"addprod", "/prod", "New", "/ostra"}, kProductAdded},
        FaultCase{"addprod", {{"addprod", "/prod", "Other", "/ostra"}}, {"addprod", "/prod", "New", "/ostra"},
                  kProductAdded},
        FaultCase{"addlang",
                  {{"addprod", "/prod", "P", "/ostra"}},
                  {"addlang", "/prod", "P", "/lang", "en_US", "/wdir", "w", "/rdir", "r", "/ostra"},
                  "A language entry en_US was added"},
        FaultCase{"addsamp",
                  {{"addprod", "/prod", "P", "/ostra"}},
                  {"addsamp", "/prod", "P", "/rdir", "samples"},
                  "was updated with samples directory"},
        FaultCase{"addsampAgain",
                  {{"addprod", "/prod", "P", "/ostra"}, {"addsamp", "/prod", "P", "/rdir", "s"}},
                  {"addsamp", "/prod", "P", "/rdir", "samples"},
                  "was updated with samples directory"},
        FaultCase{"remsamp",
                  {{"addprod", "/prod", "P", "/ostra"}, {"addsamp", "/prod", "P", "/rdir", "samples"}},
                  {"remsamp", "/prod", "P"},
                  "The samples directory entry was removed"},
        FaultCase{"remprod",
                  {{"addprod", "/prod", "Other", "/ostra"}, {"addprod", "/prod", "P", "/ostra"}},
                  {"remprod", "/prod", "P", "/ostra"},
                  "The product P was removed"},
        FaultCase{"remlang",
                  {{"addprod", "/prod", "P", "/ostra"},
                   {"addlang", "/prod", "P", "/lang", "en_US", "/wdir", "w", "/ostra"},
                   {"addlang", "/prod", "P", "/lang", "de_DE", "/wdir", "w", "/ostra"}},
                  {"remlang", "/prod", "P", "/lang", "en_US", "/ostra"},
                  "The language entry en_US was removed"},
        // After a first regen, which rewrites the search form as every later one does.
        FaultCase{"regen", {{"install", "/wdir", "w", "/quiet"}, {"regen", "/prod", "prod", "/quiet"}},
                  {"regen", "/prod", "prod"},
                  "Regeneration completed",
                  true},
        FaultCase{"addcomp",
                  {{"addprod", "/prod", "prod", "/ostra"},
                   {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"}},
                  {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"},
                  "The component main was added",
                  true},
        FaultCase{"remcomp",
                  {{"addprod", "/prod", "prod", "/ostra"},
                   {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"},
                   {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"}},
                  {"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"},
                  "The component main was removed"},
        FaultCase{"remove",
                  {{"install", "/wdir", "w", "/quiet"}, {"addprod", "/prod", "other", "/ostra"}},
                  {"remove", "prod"},
                  "The product prod was removed"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
