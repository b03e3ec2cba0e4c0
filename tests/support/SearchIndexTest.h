// Test fixture of the search-index tests: a tool object, component
// archives made with "zip -0" in the from directory of StandinTest, the
// stand-ins' log and the tool's log with the directory written as @.
#ifndef KOH_TESTS_SUPPORT_SEARCHINDEXTEST_H
#define KOH_TESTS_SUPPORT_SEARCHINDEXTEST_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configtool/component/ComponentInfo.h"
#include "configtool/search/SearchEngine.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "tests/support/NavigationTestSupport.h"
#include "tests/support/StandinTest.h"

// registration() appends the language, product and component to this, giving for example
// .../kohwebx.exe/en_us/prod/Extract/0/comp/.
inline const std::string kServer = "http://localhost:49213/cgi-bin/kohwebx.exe/";

// init() has to run before registerOne(), which passes engine on. The expected texts of line() and
// registration() are in the form that log() returns.
class SearchIndexes : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // Kept so that TearDown can leave the scratch directory before the base class removes it.
        start = platform::currentDirectory();
        std::vector<std::string> args = {"kohcfg", "install"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // args is complete by now, so these pointers stay valid through the constructor call; they
        // end with SetUp.
        for (std::string& a : args) argv.push_back(&a[0]);
        tool.reset(new ConfigTool(static_cast<int>(argv.size()), argv.data()));
        tool->fromDirectory = dir.c_str();
        tool->messages.setLogFile(toolLog.c_str());
        std::filesystem::create_directories(dir + "/rw");
        std::filesystem::create_directories(dir + "/ro");
    }
    void TearDown() override {
        platform::changeDirectory(start.c_str());
        // Done while the tool and the scratch directory still exist; the base TearDown deletes the
        // directory.
        tool->publication.discardBackups();
        unsetenv("TEMP");
        StandinTest::TearDown();
    }
    void archive(const std::string& rel, const navtest::Members& members) {
        navtest::writeArchive(dir + "/" + rel, members, dir + "/.tree");
    }
    // The record of rw/<name>.zip (made with nav.htm and the members).
    ComponentInfo& component(const std::string& name, navtest::Members members, const std::string& index) {
        // members is a copy, so the caller's map is unchanged. An entry of this name given by the
        // caller is replaced.
        members["control/nav.htm"] = "<html><body></body></html>";
        archive("rw/" + name + ".zip", members);
        // Held by pointer, so the reference returned here stays valid when later calls grow the
        // vector.
        records.push_back(std::make_unique<ComponentInfo>());
        ComponentInfo& c = *records.back();
        EXPECT_EQ(c.openZip(tool->publication, (name + ".zip").c_str(), (dir + "/rw").c_str(), (dir + "/ro").c_str()),
                  1);
        c.indexName = index.c_str();
        return c;
    }
    void init(const char* first = "help", const char* prefix = "", bool doubleByte = false, std::string rw = "") {
        // An empty rw stands for the directory that SetUp made and component() writes to; a test
        // can pass another one.
        if (rw.empty()) rw = dir + "/rw";
        engine =
            initSearchEngine(dir.c_str(), (dir + "/ro").c_str(), rw.c_str(), first, prefix, "prod", doubleByte, *tool);
    }
    bool registerOne(ComponentInfo& c, RString& owners) {
        // The entry points at c itself and takes both names from it, so c.indexName must be set
        // before the call, as component() does.
        IndexEntry entry{&c, c.indexName, c.name};
        return registerIndex(engine, entry, owners);
    }
    // A file with the directories above it.
    void write(const std::string& rel, const std::string& bytes) {
        // put() only opens the file and would write nothing if a directory above it were missing.
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + rel).parent_path());
        put(rel, bytes);
    }
    // The stand-ins' log with the directory written as @.
    std::string log() {
        std::string text = slurp(standinLog);
        // The directory's name is random, so it is masked to allow comparison with fixed text:
        // "/tmp/kohrunAb12Cd/rw" becomes "@/rw". Searching on from the same position ends, since
        // "@" cannot begin another match.
        for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
            text.replace(at, dir.size(), "@");
        return text;
    }
    std::string messages() {
        std::string text = slurp(toolLog);
        for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
            text.replace(at, dir.size(), "@");
        return text;
    }
    // line("[x]") gives "[x] cwd=[@] SXRINSTSRV=[@]" and a newline.
    static std::string line(const std::string& words, const std::string& server = "SXRINSTSRV=[@]") {
        return words + " cwd=[@] " + server + "\n";
    }
    // The two log lines expected for one registration, the sxrmtupd call before the sxrdomap call.
    // With index "idx" and component "comp" they name the folder @/rw\idx, the upper-case name IDX
    // and the pair prod:comp. A folder, when given, replaces the index in both the path and the
    // upper-case name.
    std::string registration(const std::string& index, const std::string& component, const std::string& folder = "",
                             const std::string& language = "en_us") {
        std::string name = folder.empty() ? index : folder;
        std::string upper = platform::asciiUpperCopy(name);
        return line("[sxrmtupd] [-m] [@] [-i] [@/rw\\" + name + "] [-w] [@/rw\\work] [-n] [" + upper + "]") +
               line("[sxrdomap] [@] [-c] [" + upper + "] [" + kServer + language + "/prod/Extract/0/" + component +
                    "/] [prod:" + component + "]");
    }

    // Arguments added after "kohcfg install". SetUp reads them, so they must be filled before it
    // runs, for instance in a derived fixture's constructor.
    std::vector<std::string> options;
    std::unique_ptr<ConfigTool> tool;
    // Built with *tool and declared after it, so it is destroyed first.
    SearchEngineContext engine;  // made by init
    std::vector<std::unique_ptr<ComponentInfo>> records;
    std::string start;
};

#endif
