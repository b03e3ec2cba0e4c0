// How the cost of handling a name grows with its length, as ratios from one
// run of this program: a path of 64 KB against one of 8 KB (goal: within
// 12x, linear is 8x; and 64 KB well under a second) in
//   - the roll-back of a journal beside "kohelp.cfg" whose records name it
//     (the library call the next kohcfg makes);
//   - kohcfg install of a component whose index folder holds a member of
//     that name (refused: the folder it names is not there, status 8);
//   - kohcfg install of a component whose updates page links a file of that
//     name (status 8 as well).
// The names are made of one-letter folders, the worst case for a walk over
// their components. Each run is made three times; the fastest counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Journal.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRun.h"

namespace {

// "a/a/.../a/x" of about bytes bytes.
std::string deepName(size_t bytes, const char* last) {
    std::string name;
    while (name.size() + 2 + std::strlen(last) <= bytes) name += "a/";
    return name + last;
}

double fastest(const std::function<void()>& prepare, const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double rollBack(size_t bytes) {
    testsupport::TempDir dir;
    std::string path = dir.path() + "/" + deepName(bytes, "x.htm");
    std::string journal = dir.file(kJournalName);
    std::string text = "KOHJNL 1\n";
    text += encodeJournalRecord({JournalRecord::kBegin, "install", ""});
    text += encodeJournalRecord({JournalRecord::kFile, path + ".kohnewabc123", ""});
    text += encodeJournalRecord({JournalRecord::kCreate, path, ""});
    text += encodeJournalRecord({JournalRecord::kKeep, path, path + ".kohbakabc123"});
    text += encodeJournalRecord({JournalRecord::kMove, path, path + "2"});
    return fastest([&] { dir.write(kJournalName, text); },
                   [&] {
                       TestRun run;
                       run.messages.setLogFile("/dev/null");
                       run.publication.recover(dir.file("kohelp.cfg").c_str());
                   });
}

const char kDescription[] = "<html><body><h1>prod: Product</h1><ul><li>main</ul></body></html>\n";
const char kNavigation[] =
    "<html><head><meta name=\"indexname\" content=\"prodmain\"></head><body><h1>Main</h1>"
    "<ul><li><a href=\"a.htm\">A</a></ul></body></html>\n";

double install(const std::vector<helpfixture::Member>& members) {
    testsupport::TempDir from;
    std::vector<helpfixture::Member> all = members;
    all.push_back({"control/nav.htm", kNavigation});
    all.push_back({"control/helpcfg.htm", kDescription});
    helpfixture::writeArchive(from.file("w/main.zip"), all);
    return fastest([] {},
                   [&] {
                       testsupport::RunOptions o;
                       o.cwd = from.path();
                       o.cleanEnv = true;
                       testsupport::runProgram(testsupport::binPath("kohcfg"), {"install", "/wdir", "w", "/quiet"}, o);
                   });
}

double indexMember(size_t bytes) { return install({{"prodmain/" + deepName(bytes, "x.ixd"), "X"}}); }

double updateFile(size_t bytes) {
    std::string name = deepName(bytes, "x.htm");
    return install({{"updates/updates.htm", "<html><body><ul><li><a href=\"" + name + "\">x</a></ul></body></html>"},
                    {"updates/" + name, "x"}});
}

void report(const char* what, const std::function<double(size_t)>& time) {
    double small = time(8 * 1024), large = time(64 * 1024);
    std::printf("%-46s 8 KB %7.3f s  64 KB %7.3f s  ratio %5.2f  (goal: within 12x)\n", what, small, large,
                large / small);
}

}  // namespace

int main() {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohcfg of this build tree
    report("journal roll-back naming the path", rollBack);
    report("install, an index member of that name", indexMember);
    report("install, an update file of that name", updateFile);
    return 0;
}
