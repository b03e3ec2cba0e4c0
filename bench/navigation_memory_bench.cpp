// kohcfg's peak memory per navigation entry: install of one component whose
// navigation page holds 100,000 and 1,000,000 entries (chapters of 100),
// the program's peak resident memory divided by the entries (goal: at most
// 0.5 KB per entry at 1,000,000), and the install's CPU and wall seconds.
// The page goes into main.zip with zip -0.
// Arguments: "quick" makes 10,000 and 100,000; "keep DIR" copies each
// navigation database made into DIR (main-N.toc, prod-N.toc), for comparing
// the bytes of two builds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"

namespace {

const char kDescription[] =
    "<html><head><title>d</title></head><body>\n<h1>prod: The Product Help</h1>\n<ul>\n<li>main: component\n</ul>\n"
    "</body></html>\n";

struct Install {
    long peakKilobytes;
    double cpuSeconds;
    double wallSeconds;
};

// kohcfg installing n entries; the databases go to keep.
Install install(int n, const std::string& keep) {
    testsupport::TempDir from;
    helpfixture::writeArchive(from.file("w/main.zip"),
                              {{"control/nav.htm", benchsupport::navigationPage(benchsupport::chapters(n))},
                               {"control/helpcfg.htm", kDescription}});
    testsupport::RunOptions o;
    o.cwd = from.path();
    o.cleanEnv = true;
    double cpu = benchsupport::childCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    testsupport::RunResult r =
        testsupport::runProgram(testsupport::binPath("kohcfg"), {"install", "/wdir", "w", "/quiet"}, o);
    Install result{r.peakKilobytes, benchsupport::childCpuSeconds() - cpu,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    if (r.status != 0) {
        std::fprintf(stderr, "kohcfg install of %d entries ended with %d:\n%s\n", n, r.status,
                     r.out.substr(0, 2000).c_str());
        std::exit(1);
    }
    if (!keep.empty()) {
        for (const char* name : {"main", "prod"}) {
            std::string copy = keep + "/" + name + "-" + std::to_string(n) + ".toc";
            testsupport::runProgram("/bin/cp", {from.file(std::string("w/") + name + ".toc"), copy});
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohcfg of this build tree
    int scale = 1;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "quick") == 0) scale = 10;
        if (std::strcmp(argv[i], "keep") == 0 && i + 1 < argc) keep = argv[++i];
    }
    for (int n : {100000 / scale, 1000000 / scale}) {
        Install r = install(n, keep);
        std::printf(
            "kohcfg install, %7d navigation entries: peak %8ld KB, %6.3f KB per entry, %6.2f s CPU, %6.2f s "
            "wall%s\n",
            n, r.peakKilobytes, static_cast<double>(r.peakKilobytes) / n, r.cpuSeconds, r.wallSeconds,
            n == 1000000 ? "  (goal: at most 0.5 KB per entry)" : "");
    }
    return 0;
}
