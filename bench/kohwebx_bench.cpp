// Whole-process kohwebx requests, as the web server runs them:
//   - Extract of a 100 KB page from an archive of 5,000 members, beside
//     "unzip -p" of the same member and "cat" of the page as a file;
//   - the same Extract from archives of 100 and of 100,000 members, beside
//     "unzip -p" from the 100,000-member one;
//   - the same Extract against product navigation databases of 100 and of
//     100,000 entries (the page is looked up for its "Where Am I?" link);
//   - Expand of a level of 10,000 siblings, and Expand of one open book in
//     a database of 100,000 entries beside one of 100 entries.
// After the runs the ratios are printed (goals: Extract no slower than
// unzip -p and within 1.3 times cat; 100,000 members within 1.5 times 100
// members; 100,000 database entries within twice 100 entries; Expand
// growing with the rows shown, not with the database), and the peak memory
// of Extract of a 40 MB member (goal: at most the member and 8 MB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace helpfixture;

const int kMembers = 5000;
const char kPage[] = "docs/page.htm";
const size_t kLargeMember = 40u << 20;

struct Help {
    testsupport::TempDir dir;
    uint32_t sibling = 0;   // an entry among 10,000 siblings ("wide")
    uint32_t bigBook = 0;   // a book of the 100,000-entry database ("big")
    uint32_t smallBook = 0; // a book of the 100-entry database ("small")
};

// n entries as books of per entries each (the books count among them).
std::vector<NavEntry> books(int n, int per) {
    std::vector<NavEntry> top;
    int made = 0;
    for (int b = 0; made < n; ++b) {
        NavEntry book = entry("book" + std::to_string(b) + ".htm", "Book " + std::to_string(b));
        ++made;
        for (int i = 1; i < per && made < n; ++i, ++made)
            book.children.push_back(entry("b" + std::to_string(b) + "/p" + std::to_string(i) + ".htm", "Page " + std::to_string(i)));
        top.push_back(std::move(book));
    }
    top.back().children.push_back(entry(std::string("main/") + kPage, "The page"));
    return top;
}

uint32_t idOf(const std::string& toc, const char* file) {
    RootNode db(diskFiles(), toc.c_str(), &kNavigationLayout);
    std::unique_ptr<Node> n(db.findByFile(file, -1));
    uint32_t id = n ? n->recordId : 0;
    db.close();
    return id;
}

Help*& helpDirectory() {
    static Help* h = nullptr;
    return h;
}

Help& help() {
    Help*& h = helpDirectory();
    if (h) return *h;
    h = [] {
        Help* h = new Help;
        std::string d = h->dir.path();
        std::vector<Member> members;
        for (int i = 0; i < kMembers - 1; ++i)
            members.push_back({"dir" + std::to_string(i % 50) + "/m" + std::to_string(i) + ".htm", "<html>m</html>\n"});
        std::string page = "<html><head><title>Page</title></head><body>\n";
        while (page.size() < 100 * 1024) page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
        page += "</body></html>\n";
        members.push_back({kPage, page});
        writeArchive(d + "/main.zip", members);
        testsupport::TempDir scratch;
        scratch.write("page.htm", page);
        testsupport::runProgram("/bin/cp", {scratch.file("page.htm"), d + "/page.htm"});
        // Archives of 100 and of 100,000 members, each with the page.
        for (const auto& size : {std::make_pair("few", 100), std::make_pair("many", 100000)}) {
            std::vector<Member> m;
            for (int i = 0; i < size.second - 1; ++i)
                m.push_back({"dir" + std::to_string(i % 100) + "/m" + std::to_string(i) + ".htm", "<html>m</html>\n"});
            m.push_back({kPage, page});
            writeArchive(d + "/" + size.first + "/main.zip", m);
            writeNavDatabase(d + "/" + size.first + "/" + size.first + ".toc", books(100, 10));
        }
        // A 40 MB page and document.
        std::string large;
        while (large.size() < kLargeMember) large += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
        large.resize(kLargeMember);
        writeArchive(d + "/large/main.zip", {{"manual.pdf", large}, {"manual.htm", "<html><body>" + large}});
        writeNavDatabase(d + "/large/large.toc", books(100, 10));
        std::vector<ProductDef> products;
        for (const char* name : {"small", "big", "wide", "few", "many", "large"}) {
            ProductDef p;
            p.name = name;
            p.title = name;
            std::string dir = std::string(name) == "few" || std::string(name) == "many" || std::string(name) == "large"
                                  ? std::string("./") + name
                                  : ".";
            p.directory = dir;
            p.components = {{"main", dir}};
            products.push_back(p);
        }
        writeConfig(d + "/kohelp.cfg", products);
        writeNavDatabase(d + "/small.toc", books(100, 10));
        writeNavDatabase(d + "/big.toc", books(100000, 1000));
        NavEntry level = entry("level.htm", "Level");
        for (int i = 0; i < 10000; ++i) level.children.push_back(entry("s" + std::to_string(i) + ".htm", "Sibling"));
        writeNavDatabase(d + "/wide.toc", {level});
        h->sibling = idOf(d + "/wide.toc", "s5000.htm");
        h->bigBook = idOf(d + "/big.toc", "book50.htm");
        h->smallBook = idOf(d + "/small.toc", "book5.htm");
        testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), d + "/kohwebx.cat"});
        return h;
    }();
    return *h;
}

// Mean wall and child CPU seconds per run of each measured program, for
// the ratios. The machine may be busy: CPU time is the steadier measure.
struct Mean {
    double wall = 0, cpu = 0;
    int64_t runs = 0;
};
std::map<std::string, Mean>& means() {
    static std::map<std::string, Mean> m;
    return m;
}

struct Run {
    std::string key;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    size_t expect;
};

// Each iteration runs every program once, in turn, so that they share the
// load of the machine.
void runTimed(benchmark::State& state, const std::vector<Run>& runs) {
    testsupport::RunOptions options;
    options.cwd = help().dir.path();
    options.cleanEnv = true;
    for (auto _ : state) {
        for (const Run& run : runs) {
            options.setEnv = run.env;
            auto start = std::chrono::steady_clock::now();
            double cpu = benchsupport::childCpuSeconds();
            testsupport::RunResult r = testsupport::runProgram(run.program, run.args, options);
            Mean& m = means()[run.key];
            m.cpu += benchsupport::childCpuSeconds() - cpu;
            m.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++m.runs;
            if (r.status < 0 || r.out.size() < run.expect)
                state.SkipWithError(("unexpected response from " + run.program).c_str());
            state.counters[run.key + " bytes"] = static_cast<double>(r.out.size());
        }
    }
}

std::map<std::string, std::string> cgi(const std::string& pathInfo) { return {{"PATH_INFO", pathInfo}}; }

Run extract(const char* product) {
    return {std::string("extract-") + product, testsupport::binPath("kohwebx"), {},
            cgi(std::string("/en/") + product + "/Extract/0/main/" + kPage), 100 * 1024};
}

// kohwebx's Extract of the 100 KB member beside unzip -p of it and cat of
// the page as a file.
void BM_ExtractBesideUnzipAndCat(benchmark::State& state) {
    runTimed(state, {extract("small"), {"unzip", "/usr/bin/unzip", {"-p", "main.zip", kPage}, {}, 100 * 1024},
                     {"cat", "/bin/cat", {"page.htm"}, {}, 100 * 1024}});
}

// The same Extract from archives of 100 and 100,000 members, beside unzip -p
// from the larger.
void BM_ExtractFewAndManyMembers(benchmark::State& state) {
    runTimed(state, {extract("few"), extract("many"),
                     {"unzip-many", "/usr/bin/unzip", {"-p", "many/main.zip", kPage}, {}, 100 * 1024}});
}

// The same Extract against navigation databases of 100 and 100,000 entries.
void BM_ExtractSmallAndBigDatabase(benchmark::State& state) { runTimed(state, {extract("small"), extract("big")}); }

// Expand of one entry among 10,000 siblings: 10,000 rows.
void BM_ExpandSiblings10000(benchmark::State& state) {
    runTimed(state, {{"expand-wide", testsupport::binPath("kohwebx"), {},
                      cgi("/en/wide/Expand/" + std::to_string(help().sibling) + "/0"), 10000 * 100}});
}

// Expand of one open book: 10 rows of a 100-entry database, 1,000 rows of a
// 100,000-entry one.
void BM_ExpandOpenBook(benchmark::State& state) {
    runTimed(state, {{"expand-small", testsupport::binPath("kohwebx"), {},
                      cgi("/en/small/Expand/" + std::to_string(help().smallBook) + "/0"), 1000},
                     {"expand-big", testsupport::binPath("kohwebx"), {},
                      cgi("/en/big/Expand/" + std::to_string(help().bigBook) + "/0"), 100000}});
}

BENCHMARK(BM_ExtractBesideUnzipAndCat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFewAndManyMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractSmallAndBigDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandSiblings10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandOpenBook)->Unit(benchmark::kMillisecond);

void ratio(const char* what, const char* a, const char* b, const char* goal) {
    auto& m = means();
    if (!m.count(a) || !m.count(b) || !m[a].runs || !m[b].runs) return;
    double wall = (m[a].wall / m[a].runs) / (m[b].wall / m[b].runs);
    double cpu = (m[a].cpu / m[a].runs) / (m[b].cpu / m[b].runs);
    std::printf("%-50s wall %5.2f  cpu %5.2f   (goal: %s)\n", what, wall, cpu, goal);
}

// Peak resident memory of one Extract of each 40 MB member, less the
// member's size.
void peakMemory() {
    testsupport::RunOptions options;
    options.cwd = help().dir.path();
    options.cleanEnv = true;
    for (const char* member : {"manual.pdf", "manual.htm"}) {
        options.setEnv = cgi(std::string("/en/large/Extract/0/main/") + member);
        testsupport::RunResult r = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
        if (r.out.size() < kLargeMember) {
            std::printf("Extract of the 40 MB %s failed\n", member);
            continue;
        }
        double over = static_cast<double>(r.peakKilobytes) / 1024.0 - static_cast<double>(kLargeMember >> 20);
        std::printf("%-50s %5.1f MB over the member's 40 MB   (goal: <= 8 MB)\n",
                    (std::string("Peak memory of Extract of ") + member).c_str(), over);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohwebx of this build tree
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    help();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nRatios of mean times per request (wall clock, and CPU time of the process):\n");
    ratio("Extract 100 KB member / unzip -p", "extract-small", "unzip", "<= 1");
    ratio("Extract 100 KB member / cat of the page", "extract-small", "cat", "<= 1.3");
    ratio("Extract, 100,000-member / 100-member archive", "extract-many", "extract-few", "<= 1.5");
    ratio("Extract, 100,000-member archive / unzip -p", "extract-many", "unzip-many", "<= 1");
    peakMemory();
    auto& m = means();
    if (m.count("expand-wide") && m["expand-wide"].runs)
        std::printf("%-50s wall %5.1f ms  cpu %5.1f ms\n", "Expand of a level of 10,000 siblings",
                    1e3 * m["expand-wide"].wall / m["expand-wide"].runs, 1e3 * m["expand-wide"].cpu / m["expand-wide"].runs);
    ratio("Extract, 100,000-entry / 100-entry database", "extract-big", "extract-small", "<= 2");
    ratio("Expand of one book, 100,000-entry / 100-entry db", "expand-big", "expand-small",
          "grows with the rows shown (1,000 vs 10 rows), not 1,000x");
    delete helpDirectory();
    return 0;
}
