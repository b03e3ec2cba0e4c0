// How the cost of handling a name grows with its length, as ratios from one
// run of this program: a path of 64 KB against one of 8 KB (goal: within
// 12x, linear is 8x; and 64 KB well under a second) in
//   - the roll-back of a journal beside "kohelp.cfg" whose records name it
//     (the library call the next kohcfg makes);
//   - kohcfg install of a component whose index folder holds a member of
//     that name (refused: the folder it names is not there, status 8);
//   - kohcfg install of a component whose updates page links a file of that
//     name (status 8 as well);
// and an index member "prodmain/d/d/.../f.ixd" 16 times deeper, 4 KB against
// 64 KB (goal: within 20x, and 64 KB installed in under a second), in CPU
// and wall time. The names are made of one-letter folders, the worst case for
// a walk over their components. Each run is made three times; the fastest
// counts. The archives are written here (stored members): zip takes no name
// longer than the system's paths.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Journal.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRun.h"

namespace {

// "a/a/.../a/x" of about bytes bytes.
std::string deepName(size_t bytes, const char* last) {
    std::string name;
    while (name.size() + 2 + std::strlen(last) <= bytes) name += "a/";
    return name + last;
}

struct Cost {
    double wall = 1e30, cpu = 1e30;  // seconds; cpu: of the programs run
};

Cost fastestCost(const std::function<void()>& prepare, const std::function<void()>& run) {
    Cost best;
    for (int i = 0; i < 3; ++i) {
        prepare();
        double cpu = benchsupport::childCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        run();
        best.wall =
            std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, benchsupport::childCpuSeconds() - cpu);
    }
    return best;
}

double fastest(const std::function<void()>& prepare, const std::function<void()>& run) {
    return fastestCost(prepare, run).wall;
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

const char kDescription[] =
    "<html><head><title>d</title></head><body>\n<h1>prod: The Product</h1>\n<ul>\n<li>main: component\n</ul>\n"
    "</body></html>\n";
const char kNavigation[] =
    "<html><head><title>nav</title>\n<meta name=\"indexname\" content=\"prodmain\">\n</head><body>\n<h1>Main</h1>\n"
    "<ul>\n<li><a href=\"main/a.htm\">A</a>\n</ul>\n</body></html>\n";

// kohcfg install of main.zip holding the members, a navigation page and a
// product description; every run must end with status 8 (the folder the long
// name chooses is not there), after the whole name was handled.
Cost installCost(const std::vector<helpfixture::Member>& members) {
    testsupport::TempDir from;
    std::vector<helpfixture::Member> all = members;
    all.push_back({"control/nav.htm", kNavigation});
    all.push_back({"control/helpcfg.htm", kDescription});
    from.write("w/main.zip", fuzzsupport::storedArchive(all));
    return fastestCost([] {},
                       [&] {
                           testsupport::RunOptions o;
                           o.cwd = from.path();
                           o.cleanEnv = true;
                           testsupport::RunResult r = testsupport::runProgram(testsupport::binPath("kohcfg"),
                                                                              {"install", "/wdir", "w", "/quiet"}, o);
                           if (r.status != 8) {
                               std::fprintf(stderr, "kohcfg install ended with %d, not 8:\n%s\n", r.status,
                                            r.out.substr(0, 2000).c_str());
                               std::exit(1);
                           }
                       });
}

double install(const std::vector<helpfixture::Member>& members) { return installCost(members).wall; }

double indexMember(size_t bytes) {
    return install({{"prodmain/" + deepName(bytes - std::strlen("prodmain/"), "x.ixd"), "X"}});
}

// "prodmain/d/d/.../f.ixd" of about bytes bytes.
Cost deepIndexMember(size_t bytes) {
    std::string name = "prodmain/";
    while (name.size() + 2 + std::strlen("f.ixd") <= bytes) name += "d/";
    return installCost({{name + "f.ixd", "X"}});
}

double updateFile(size_t bytes) {
    std::string name = deepName(bytes - std::strlen("updates/"), "x.htm");
    return install({{"updates/updates.htm", "<html><body><ul><li><a href=\"" + name + "\">x</a></ul></body></html>"},
                    {"updates/" + name, "x"}});
}

// The largest name a ZIP entry holds is 65,535 bytes: "64 KB" is 65,000.
constexpr size_t kDeepest = 65000;

void report(const char* what, const std::function<double(size_t)>& time) {
    double small = time(kDeepest / 8), large = time(kDeepest);
    std::printf("%-46s 8 KB %7.3f s  64 KB %7.3f s  ratio %5.2f  (goal: within 12x)\n", what, small, large,
                large / small);
}

}  // namespace

int main() {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohcfg of this build tree
    report("journal roll-back naming the path", rollBack);
    report("install, an index member of that name", indexMember);
    report("install, an update file of that name", updateFile);
    Cost shallow = deepIndexMember(kDeepest / 16), deep = deepIndexMember(kDeepest);
    std::printf(
        "install, index member 16x deeper (%zu B / %zu B): CPU %.3f s / %.3f s ratio %5.2f, "
        "wall %.3f s / %.3f s ratio %5.2f  (goal: within 20x; 64 KB under 1 s)\n",
        kDeepest / 16, kDeepest, shallow.cpu, deep.cpu, deep.cpu / shallow.cpu, shallow.wall, deep.wall,
        deep.wall / shallow.wall);
    return 0;
}
