// How the cost of whole kohcfg runs grows with their work, as ratios from
// one run of this program (the built kohcfg, search-engine tools absent):
//   - install of 200 components of 1,000 entries against 10 of them, per
//     component (goal: within 1.3x);
//   - install of a product whose second component is one flat list of
//     60,000 entries without an attachment site, against 6,000 (goal:
//     within 12x);
//   - install of a component whose navigation page holds 3,000 include
//     directives, against 300 (goal: within 12x);
//   - regen of a product of 100 components of 1,000 entries against cat of
//     all its archive bytes (no goal: the ratio is printed).
// Each run is made three times, and up to five while they take under a
// second; the fastest counts (the machine may be busy). Arguments: "quick"
// divides every size by 10; "regen" makes the regen comparison alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"

namespace {

using benchsupport::navigationPage;
using benchsupport::sections;
using helpfixture::Member;

int scale = 1;

std::string description(const std::vector<std::string>& order) {
    std::string out = "<html><head><title>d</title></head><body>\n<h1>prod: The Product Help</h1>\n<ul>\n";
    for (const std::string& name : order) out += "<li>" + name + ": component\n";
    return out + "</ul>\n</body></html>\n";
}

std::string name(int i) { return "c" + std::to_string(i); }

// A product of n components: the first holds one top-level entry per
// component, every later one an under-site naming its entry with entries - 1
// entries below it.
void sitedProduct(const std::string& dir, int n, int entries) {
    std::vector<std::string> order;
    for (int i = 0; i < n; ++i) order.push_back(name(i));
    std::string first = "<ul>\n";
    for (int i = 0; i < n; ++i)
        first += "<li><a href=\"" + name(i) + "/index.htm\">Component " + std::to_string(i) + "</a>\n";
    helpfixture::writeArchive(dir + "/c0.zip", {{"control/nav.htm", navigationPage(first + "</ul>\n")},
                                                {"control/helpcfg.htm", description(order)}});
    for (int i = 1; i < n; ++i) {
        std::string body = "<ol>\n<li><a href=\"" + name(i) + "/index.htm\">_Under Component " + std::to_string(i) +
                           "</a>\n<ul>\n" + sections(entries - 1, name(i)) + "</ul>\n</ol>\n";
        helpfixture::writeArchive(dir + "/" + name(i) + ".zip", {{"control/nav.htm", navigationPage(body)}});
    }
}

// The first component of 100 entries, the second one flat list of n
// entries and no site.
void flatProduct(const std::string& dir, int n) {
    helpfixture::writeArchive(dir + "/c0.zip",
                              {{"control/nav.htm", navigationPage("<ul>\n" + sections(100, "c0") + "</ul>\n")},
                               {"control/helpcfg.htm", description({"c0", "c1"})}});
    std::string flat = "<ul>\n";
    for (int i = 0; i < n; ++i)
        flat += "<li><a href=\"c1/p" + std::to_string(i) + ".htm\">Page " + std::to_string(i) + "</a>\n";
    helpfixture::writeArchive(dir + "/c1.zip", {{"control/nav.htm", navigationPage(flat + "</ul>\n")}});
}

// One component whose page includes n pages of its archive, each of two
// entries.
void includingProduct(const std::string& dir, int n) {
    std::string list = "<ul>\n";
    std::vector<Member> members;
    for (int i = 0; i < n; ++i) {
        std::string p = "p" + std::to_string(i);
        list += "<li>!" + p + ".htm Part " + std::to_string(i) + "\n";
        members.push_back({p + ".htm", "<html><body><ul><li><a href=\"" + p + "/a.htm\">A</a><li><a href=\"" + p +
                                           "/b.htm\">B</a></ul></body></html>\n"});
    }
    members.push_back({"control/nav.htm", navigationPage(list + "</ul>\n")});
    members.push_back({"control/helpcfg.htm", description({"c0"})});
    helpfixture::writeArchive(dir + "/c0.zip", members);
}

int shell(const std::string& command) {
    int status = std::system(command.c_str());
    if (status != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return status;
}

// Removes what a run left in the product directory (all but the archives)
// and the configuration.
void clean(const std::string& from, const std::string& product) {
    shell("find '" + product + "' -type f ! -name '*.zip' -delete; rm -f '" + from + "/kohelp.cfg'");
}

struct Time {
    double wall = 0, cpu = 0;
};

// The fastest of the runs of run (a program), after prepare each time.
Time fastest(const std::function<void()>& prepare, const std::function<int()>& run) {
    Time best{1e30, 1e30};
    double spent = 0;
    for (int i = 0; i < 5 && (i < 3 || spent < 1.0); ++i) {
        prepare();
        double cpu = benchsupport::childCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        int status = run();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = benchsupport::childCpuSeconds() - cpu;
        if (status != 0) std::fprintf(stderr, "a run ended with status %d\n", status);
        best.wall = std::min(best.wall, wall);
        best.cpu = std::min(best.cpu, cpu);
        spent += wall;
    }
    return best;
}

int kohcfg(const std::string& from, const std::vector<std::string>& args) {
    testsupport::RunOptions o;
    o.cwd = from;
    o.cleanEnv = true;
    return testsupport::runProgram(testsupport::binPath("kohcfg"), args, o).status;
}

// One install of the product made by make in a fresh directory.
Time install(const std::function<void(const std::string&)>& make) {
    testsupport::TempDir from;
    std::string product = from.file("w");
    shell("mkdir -p '" + product + "'");
    make(product);
    return fastest([&] { clean(from.path(), product); },
                   [&] {
                       return kohcfg(from.path(), {"install", "/wdir", "w", "/quiet"});
                   });
}

void line(const char* what, double value, const char* unit) { std::printf("  %-58s %9.3f %s\n", what, value, unit); }

void ratio(const char* what, const Time& a, const Time& b, double da, double db, const char* goal) {
    std::printf("%-60s wall %6.2f  cpu %6.2f   (goal: %s)\n", what, (a.wall / da) / (b.wall / db),
                (a.cpu / da) / (b.cpu / db), goal);
}

// The regen of a product of components x entries installed in a directory
// of its own (kept for catTime).
std::unique_ptr<testsupport::TempDir> regenDir;
Time regenTime(int components, int entries) {
    regenDir.reset(new testsupport::TempDir);
    std::string product = regenDir->file("w");
    shell("mkdir -p '" + product + "'");
    sitedProduct(product, components, entries);
    kohcfg(regenDir->path(), {"install", "/wdir", "w", "/quiet"});
    Time regen = fastest([] {}, [&] { return kohcfg(regenDir->path(), {"regen", "/prod", "prod", "/quiet"}); });
    line(("regen, " + std::to_string(components) + " components x 1,000 entries").c_str(), regen.wall, "s");
    return regen;
}

// cat of the archives of that product.
Time catTime() {
    Time cat = fastest([] {}, [&] { return shell("cat '" + regenDir->file("w") + "'/*.zip > /dev/null"); });
    line("cat of the same archives", cat.wall, "s");
    return cat;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohcfg of this build tree
    bool regenOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "quick") scale = 10;
        if (std::string(argv[i]) == "regen") regenOnly = true;
    }
    int many = 200 / scale, few = 10, entries = 1000;
    int flatBig = 60000 / scale, flatSmall = 6000 / scale;
    int incBig = 3000 / scale, incSmall = 300 / scale;
    int regenComponents = 100 / scale;

    std::printf("Seconds (fastest run, wall clock):\n");
    if (regenOnly) {
        Time regen = regenTime(regenComponents, entries), cat = catTime();
        std::printf("\nRatio (wall clock, and CPU time of the processes):\n");
        ratio(("regen of " + std::to_string(regenComponents) + " components / cat of their archives").c_str(), regen,
              cat, 1, 1, "none");
        return 0;
    }
    Time sitedFew = install([&](const std::string& d) { sitedProduct(d, few, entries); });
    line(("install, " + std::to_string(few) + " components x 1,000 entries").c_str(), sitedFew.wall, "s");
    Time sitedMany = install([&](const std::string& d) { sitedProduct(d, many, entries); });
    line(("install, " + std::to_string(many) + " components x 1,000 entries").c_str(), sitedMany.wall, "s");
    Time flatFew = install([&](const std::string& d) { flatProduct(d, flatSmall); });
    line(("install, flat second component of " + std::to_string(flatSmall) + " entries").c_str(), flatFew.wall, "s");
    Time flatMany = install([&](const std::string& d) { flatProduct(d, flatBig); });
    line(("install, flat second component of " + std::to_string(flatBig) + " entries").c_str(), flatMany.wall, "s");
    Time incFew = install([&](const std::string& d) { includingProduct(d, incSmall); });
    line(("install, " + std::to_string(incSmall) + " include directives").c_str(), incFew.wall, "s");
    Time incMany = install([&](const std::string& d) { includingProduct(d, incBig); });
    line(("install, " + std::to_string(incBig) + " include directives").c_str(), incMany.wall, "s");

    Time regen = regenTime(regenComponents, entries), cat = catTime();

    std::printf("\nRatios (wall clock, and CPU time of the processes):\n");
    ratio(("install per component, " + std::to_string(many) + " / " + std::to_string(few) + " components").c_str(),
          sitedMany, sitedFew, many, few, "<= 1.3");
    ratio(
        ("install, flat component " + std::to_string(flatBig) + " / " + std::to_string(flatSmall) + " entries").c_str(),
        flatMany, flatFew, 1, 1, "<= 12");
    ratio(("install, " + std::to_string(incBig) + " / " + std::to_string(incSmall) + " include directives").c_str(),
          incMany, incFew, 1, 1, "<= 12");
    ratio(("regen of " + std::to_string(regenComponents) + " components / cat of their archives").c_str(), regen, cat,
          1, 1, "none");
    return 0;
}
