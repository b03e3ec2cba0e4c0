// Whole-process kohwebx requests, as the web server runs them:
//   - Extract of a 100 KB page from an archive of 5,000 members, beside
//     "unzip -p" of the same member and "cat" of the page as a file;
//   - the same Extract from archives of 100 and of 100,000 members, beside
//     "unzip -p" from the 100,000-member one; again with both archives
//     copied into place, and read back from the disk into the page cache
//     (just written by zip, a file lies there in single pages, each mapped
//     and unmapped on its own; copied or read back, in large pieces);
//   - the same Extract against product navigation databases of 100 and of
//     100,000 entries (the page is looked up for its "Where Am I?" link);
//   - Expand of a level of 10,000 siblings, Expand of one open book in a
//     database of 100,000 entries beside one of 100 entries, and Expand of
//     one book of 200,000 rows beside one of 20,000;
//   - Extract of a 40 MB member of each type written unchanged (a document,
//     a video, an archive, bytes of no listed type, markup and a stylesheet
//     that nothing edits) beside "unzip -p" of it, and the peak memory of
//     each and of a 40 MB page that is edited;
//   - the system calls of a 100 KB page against the floor's, and those of
//     Expand of 20,000 and of 200,000 rows (strace);
//   - behind lighttpd and behind nginx with fcgiwrap at 8 clients, Extract
//     of a page and of an image and Expand of a book, beside the floor: a
//     minimal C CGI program printing the same bytes (built here with the C
//     compiler of the build).
// After the runs the ratios are printed side by side, each the median of
// the interleaved rounds' own ratios (goals: Extract no
// slower than unzip -p and within 1.3 times cat; 100,000 members within 1.5
// times 100 members; 100,000 database entries within twice 100 entries;
// Expand growing with the rows shown, not with the database: 200,000 rows
// within 10.5 times 20,000, with no system call per row; every 40 MB member
// written unchanged no slower than unzip -p, with a peak memory of at most
// 8 MB; an edited 40 MB page at most 8 MB over its size; a page at most
// twice the floor's system calls; behind either web server at least 0.95 of
// the floor's throughput, the median of interleaved rounds), and the CPU
// time per request against the floor's: of the programs the web server ran
// (the children it waited for; behind nginx, fcgiwrap's), and of the server
// and programs together.
//
// Arguments besides Google Benchmark's: "--server-seconds=N" sets how long
// each program serves in each of the nine rounds behind a web server
// (default 3; 0 leaves the web-server comparison out). KOH_BIN names the
// directory of the kohwebx measured (default: this build's).
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/helpcgi/HelpFixture.h"
#include "tests/support/PageCache.h"
#include "tests/support/RunProgram.h"
#include "tests/support/WebServer.h"

namespace {

using namespace helpfixture;

const int kMembers = 5000;
const char kPage[] = "docs/page.htm";
const char kImage[] = "docs/logo.gif";
const size_t kLargeMember = 40u << 20;
// The 40 MB members written unchanged: a document, a video, an archive,
// bytes of no listed type (text/plain), and markup and a stylesheet that
// nothing edits (no link, base or frame for them).
const char* const kLargeUnchanged[] = {"manual.pdf", "movie.mp4",    "bundle.zip",
                                       "data.bin",   "unlisted.htm", "sheet.css"};
const int kFewRows = 20000;
const int kManyRows = 200000;

// The help directory: "kohelp.cfg" names every product; each product's
// files are made when a benchmark first needs them, so that a filtered run
// builds only its own.
struct Help {
    testsupport::TempDir dir;
    std::set<std::string> built;
    uint32_t sibling = 0;    // an entry among 10,000 siblings ("wide")
    uint32_t bigBook = 0;    // a book of the 100,000-entry database ("big")
    uint32_t smallBook = 0;  // a book of the 100-entry database ("small")
    uint32_t fewRows = 0;    // the book of 20,000 pages ("rows")
    uint32_t manyRows = 0;   // the book of 200,000 pages ("rows")
};

// n entries as books of per entries each (the books count among them).
std::vector<NavEntry> books(int n, int per) {
    std::vector<NavEntry> top;
    int made = 0;
    for (int b = 0; made < n; ++b) {
        NavEntry book = entry("book" + std::to_string(b) + ".htm", "Book " + std::to_string(b));
        ++made;
        for (int i = 1; i < per && made < n; ++i, ++made)
            book.children.push_back(
                entry("b" + std::to_string(b) + "/p" + std::to_string(i) + ".htm", "Page " + std::to_string(i)));
        top.push_back(std::move(book));
    }
    top.back().children.push_back(entry(std::string("main/") + kPage, "The page"));
    return top;
}

// One book of n pages.
NavEntry book(const std::string& file, int n) {
    NavEntry b = entry(file, "Book of " + std::to_string(n));
    b.children.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b.children.push_back(entry("rows/p" + std::to_string(i) + ".htm", "Page " + std::to_string(i)));
    return b;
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

std::string pageText() {
    std::string page = "<html><head><title>Page</title></head><body>\n";
    while (page.size() < 100 * 1024) page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    return page + "</body></html>\n";
}

// The products, by the directory their files lie in.
const std::map<std::string, std::string>& productDirectories() {
    static const std::map<std::string, std::string> m = {{"small", "."},    {"big", "."},       {"wide", "."},
                                                         {"few", "./few"},  {"many", "./many"}, {"large", "./large"},
                                                         {"rows", "./rows"}};
    return m;
}

Help& help() {
    Help*& h = helpDirectory();
    if (h) return *h;
    h = new Help;
    std::vector<ProductDef> products;
    for (const auto& d : productDirectories()) {
        ProductDef p;
        p.name = p.title = d.first;
        p.directory = d.second;
        p.components = {{"main", d.second}};
        products.push_back(p);
    }
    writeConfig(h->dir.file("kohelp.cfg"), products);
    testsupport::runProgram("/bin/cp", {testsupport::binPath("kohwebx.cat"), h->dir.file("kohwebx.cat")});
    return *h;
}

// The help directory with the files of product made.
Help& help(const std::string& product) {
    Help& h = help();
    if (!h.built.insert(product).second) return h;
    std::string d = h.dir.path();
    std::string page = pageText();
    if (product == "small" || product == "big" || product == "wide") {
        if (h.built.insert("main").second) {
            std::vector<Member> members;
            for (int i = 0; i < kMembers - 2; ++i)
                members.push_back(
                    {"dir" + std::to_string(i % 50) + "/m" + std::to_string(i) + ".htm", "<html>m</html>\n"});
            members.push_back({kPage, page});
            members.push_back({kImage, gifBytes()});
            writeArchive(d + "/main.zip", members);
            h.dir.write("page.htm", page);
        }
        if (product == "small") {
            writeNavDatabase(d + "/small.toc", books(100, 10));
            h.smallBook = idOf(d + "/small.toc", "book5.htm");
        } else if (product == "big") {
            writeNavDatabase(d + "/big.toc", books(100000, 1000));
            h.bigBook = idOf(d + "/big.toc", "book50.htm");
        } else {
            NavEntry level = entry("level.htm", "Level");
            for (int i = 0; i < 10000; ++i)
                level.children.push_back(entry("s" + std::to_string(i) + ".htm", "Sibling"));
            writeNavDatabase(d + "/wide.toc", {level});
            h.sibling = idOf(d + "/wide.toc", "s5000.htm");
        }
    } else if (product == "few" || product == "many") {
        // Archives of 100 and of 100,000 members, each with the page.
        int size = product == "few" ? 100 : 100000;
        std::vector<Member> m;
        for (int i = 0; i < size - 1; ++i)
            m.push_back({"dir" + std::to_string(i % 100) + "/m" + std::to_string(i) + ".htm", "<html>m</html>\n"});
        m.push_back({kPage, page});
        writeArchive(d + "/" + product + "/main.zip", m);
        writeNavDatabase(d + "/" + product + "/" + product + ".toc", books(100, 10));
    } else if (product == "large") {
        // 40 MB members of each type written unchanged, and a page that is
        // edited (the navigation database lists it).
        std::string large;
        while (large.size() < kLargeMember)
            large += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
        large.resize(kLargeMember);
        std::vector<Member> members;
        for (const char* name : kLargeUnchanged) members.push_back({name, large});
        members.push_back({"listed.htm", "<html><body>" + large});
        writeArchive(d + "/large/main.zip", members);
        std::vector<NavEntry> toc = books(100, 10);
        toc.push_back(entry("main/listed.htm", "Listed"));
        writeNavDatabase(d + "/large/large.toc", toc);
    } else if (product == "rows") {
        writeArchive(d + "/rows/main.zip", {{"rows/p0.htm", "<html>p</html>\n"}});
        writeNavDatabase(d + "/rows/rows.toc", {book("few.htm", kFewRows), book("many.htm", kManyRows)});
        h.fewRows = idOf(d + "/rows/rows.toc", "few.htm");
        h.manyRows = idOf(d + "/rows/rows.toc", "many.htm");
    }
    return h;
}

// Wall and child CPU seconds of each run of each measured program, in
// turn, for the ratios. The machine may be busy: CPU time is the steadier
// measure.
struct Times {
    std::vector<double> walls, cpus;
};
std::map<std::string, Times>& times() {
    static std::map<std::string, Times> m;
    return m;
}

double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The middle value (the mean of the two middle ones for an even count).
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run {
    std::string key;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    size_t expect;
    // Only count the bytes of standard output, read in large pieces: the
    // time of a large output is then the writer's, not that of keeping it.
    bool counted = false;
};

// Runs program in the help directory with only PATH and env set, its
// standard output counted; the exit status (-1 when it did not end
// normally) and the bytes.
std::pair<int, size_t> runCounted(const std::string& program, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) {
    std::vector<std::string> strings = {"PATH=/usr/bin:/bin"};
    for (const auto& kv : env) strings.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp, argv = {const_cast<char*>(program.c_str())};
    for (std::string& e : strings) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {-1, 0};
    std::string cwd = help().dir.path();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.c_str()) == 0) execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    size_t bytes = 0;
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = read(out[0], buffer.data(), buffer.size())) != 0;) {
        if (n > 0) bytes += static_cast<size_t>(n);
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, bytes};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes};
}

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
            std::pair<int, size_t> r;
            if (run.counted) {
                r = runCounted(run.program, run.args, run.env);
            } else {
                testsupport::RunResult result = testsupport::runProgram(run.program, run.args, options);
                r = {result.status, result.out.size()};
            }
            Times& t = times()[run.key];
            t.cpus.push_back(benchsupport::childCpuSeconds() - cpu);
            t.walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (r.first < 0 || r.second < run.expect)
                state.SkipWithError(("unexpected response from " + run.program).c_str());
            state.counters[run.key + " bytes"] = static_cast<double>(r.second);
        }
    }
}

std::map<std::string, std::string> cgi(const std::string& pathInfo) { return {{"PATH_INFO", pathInfo}}; }

Run kohwebx(const std::string& key, const std::string& pathInfo, size_t expect) {
    return {key, testsupport::binPath("kohwebx"), {}, cgi(pathInfo), expect};
}

Run extract(const char* product) {
    help(product);
    return kohwebx(std::string("extract-") + product, std::string("/en/") + product + "/Extract/0/main/" + kPage,
                   100 * 1024);
}

// kohwebx's Extract of the 100 KB member beside unzip -p of it and cat of
// the page as a file.
void BM_ExtractBesideUnzipAndCat(benchmark::State& state) {
    runTimed(state, {extract("small"),
                     {"unzip", "/usr/bin/unzip", {"-p", "main.zip", kPage}, {}, 100 * 1024},
                     {"cat", "/bin/cat", {"page.htm"}, {}, 100 * 1024}});
}

// The same Extract from archives of 100 and 100,000 members, beside unzip -p
// from the larger.
void BM_ExtractFewAndManyMembers(benchmark::State& state) {
    runTimed(state, {extract("few"),
                     extract("many"),
                     {"unzip-many", "/usr/bin/unzip", {"-p", "many/main.zip", kPage}, {}, 100 * 1024}});
}

// The Extracts of the archives of 100 and 100,000 members under keys
// ending in suffix, each run once first (not timed).
void runFewAndMany(benchmark::State& state, const std::string& suffix) {
    std::vector<Run> runs;
    for (const char* product : {"few", "many"}) {
        Run run = extract(product);
        run.key += suffix;
        testsupport::RunOptions options;
        options.cwd = help().dir.path();
        options.cleanEnv = true;
        options.setEnv = run.env;
        testsupport::runProgram(run.program, run.args, options);
        runs.push_back(run);
    }
    runTimed(state, runs);
}

// The same, with both archives copied into place as an installer does (cp
// to a new name, renamed over the old): the system caches what cp writes
// in large pieces.
void BM_ExtractFewAndManyMembersCopied(benchmark::State& state) {
    Help& h = help("few");
    help("many");
    for (const char* product : {"few", "many"}) {
        std::string archive = h.dir.file(std::string(product) + "/main.zip");
        testsupport::runProgram("/bin/cp", {archive, archive + ".new"});
        if (std::rename((archive + ".new").c_str(), archive.c_str()) != 0) {
            state.SkipWithError("an archive could not be copied into place");
            return;
        }
    }
    runFewAndMany(state, "-copied");
}

// The same, with both archives read back from the disk first.
void BM_ExtractFewAndManyMembersReadFromDisk(benchmark::State& state) {
    Help& h = help("few");
    help("many");
    for (const char* product : {"few", "many"})
        if (!testsupport::dropFromPageCache(h.dir.file(std::string(product) + "/main.zip"))) {
            state.SkipWithError("the page cache of an archive could not be dropped");
            return;
        }
    runFewAndMany(state, "-from-disk");
}

// The same Extract against navigation databases of 100 and 100,000 entries.
void BM_ExtractSmallAndBigDatabase(benchmark::State& state) {
    help("big");
    // A key of its own: its runs pair with those of the big database.
    Run small = extract("small");
    small.key = "extract-small-db";
    runTimed(state, {small, extract("big")});
}

// Expand of one entry among 10,000 siblings: 10,000 rows.
void BM_ExpandSiblings10000(benchmark::State& state) {
    Help& h = help("wide");
    runTimed(state, {kohwebx("expand-wide", "/en/wide/Expand/" + std::to_string(h.sibling) + "/0", 10000 * 100)});
}

// Expand of one open book: 10 rows of a 100-entry database, 1,000 rows of a
// 100,000-entry one.
void BM_ExpandOpenBook(benchmark::State& state) {
    Help& h = help("small");
    help("big");
    runTimed(state, {kohwebx("expand-small", "/en/small/Expand/" + std::to_string(h.smallBook) + "/0", 1000),
                     kohwebx("expand-big", "/en/big/Expand/" + std::to_string(h.bigBook) + "/0", 100000)});
}

// Expand of one book of 20,000 and of 200,000 pages: as many rows. The
// output (5 and 53 MB) is counted, not kept.
void BM_ExpandBookRows(benchmark::State& state) {
    Help& h = help("rows");
    std::vector<Run> runs = {
        kohwebx("expand-20000", "/en/rows/Expand/" + std::to_string(h.fewRows) + "/0", kFewRows * 100),
        kohwebx("expand-200000", "/en/rows/Expand/" + std::to_string(h.manyRows) + "/0", kManyRows * 100)};
    for (Run& run : runs) run.counted = true;
    runTimed(state, runs);
}

// Extract of each 40 MB member written unchanged beside unzip -p of it.
void BM_ExtractLargeMembers(benchmark::State& state) {
    help("large");
    std::vector<Run> runs;
    for (const char* member : kLargeUnchanged) {
        Run program = kohwebx(std::string("extract-40mb-") + member, std::string("/en/large/Extract/0/main/") + member,
                              kLargeMember);
        program.counted = true;
        runs.push_back(program);
        runs.push_back({std::string("unzip-40mb-") + member,
                        "/usr/bin/unzip",
                        {"-p", "large/main.zip", member},
                        {},
                        kLargeMember,
                        true});
    }
    runTimed(state, runs);
}

BENCHMARK(BM_ExtractBesideUnzipAndCat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFewAndManyMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFewAndManyMembersCopied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractFewAndManyMembersReadFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractSmallAndBigDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandSiblings10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandOpenBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandBookRows)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_ExtractLargeMembers)->Unit(benchmark::kMillisecond)->Iterations(5);

bool have(const char* a) { return times().count(a) && !times()[a].walls.empty(); }

// The median of the rounds' own ratios a / b: the programs ran in turn, so
// the nth runs of both shared the machine's load. A round the machine
// slowed counts once, not by its weight. Without paired runs, the ratio of
// the means.
double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    if (a.size() == b.size())
        for (size_t i = 0; i < a.size(); ++i)
            if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return ratios.empty() ? meanOf(a) / meanOf(b) : medianOf(ratios);
}

void ratio(const char* what, const char* a, const char* b, const char* goal) {
    auto& m = times();
    if (!have(a) || !have(b)) return;
    double wall = medianRatio(m[a].walls, m[b].walls);
    double cpu = medianRatio(m[a].cpus, m[b].cpus);
    std::printf("%-50s wall %5.2f  cpu %5.2f   (goal: %s)\n", what, wall, cpu, goal);
}

std::string buildC(const testsupport::TempDir& dir, const std::string& name, const std::string& source) {
    dir.write(name + ".c", source);
    std::string program = dir.file(name);
    testsupport::RunResult r = testsupport::runProgram(KOH_C_COMPILER, {"-O2", "-o", program, dir.file(name + ".c")});
    if (r.status == 0) return program;
    std::fprintf(stderr, "%s did not build: %s\n", name.c_str(), r.err.c_str());
    return "";
}

// Peak resident memory of one Extract of each 40 MB member: the document
// written unchanged in all, the edited page over the member's size. The
// program is started from a small C program that prints its child's peak:
// a child forked from this process would count this process's memory.
void peakMemory() {
    if (!have("extract-40mb-manual.pdf")) return;
    testsupport::TempDir tools;
    std::string peakOf = buildC(tools, "peak",
                                "#include <stdio.h>\n#include <unistd.h>\n#include <sys/resource.h>\n"
                                "#include <sys/wait.h>\nint main(int argc, char** argv) {\n"
                                "    pid_t pid = fork();\n"
                                "    if (pid == 0) { execv(argv[1], argv + 1); _exit(127); }\n"
                                "    int status; struct rusage u;\n"
                                "    if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return 1;\n"
                                "    fprintf(stderr, \"%ld\\n\", u.ru_maxrss);\n"
                                "    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;\n}\n");
    if (peakOf.empty()) return;
    testsupport::RunOptions options;
    options.cwd = help().dir.path();
    options.cleanEnv = true;
    std::vector<const char*> members(std::begin(kLargeUnchanged), std::end(kLargeUnchanged));
    members.push_back("listed.htm");
    for (const char* member : members) {
        options.setEnv = cgi(std::string("/en/large/Extract/0/main/") + member);
        testsupport::RunResult r = testsupport::runProgram(peakOf, {testsupport::binPath("kohwebx")}, options);
        if (r.out.size() < kLargeMember) {
            std::printf("Extract of the 40 MB %s failed\n", member);
            continue;
        }
        double peak = std::atof(r.err.c_str()) / 1024.0;
        if (std::strcmp(member, "listed.htm") != 0)
            std::printf("%-50s %5.1f MB   (goal: <= 8 MB)\n",
                        (std::string("Peak memory of Extract of the 40 MB ") + member).c_str(), peak);
        else
            std::printf("%-50s %5.1f MB over the page's 40 MB   (goal: <= 8 MB)\n",
                        "Peak memory of Extract of the 40 MB edited page",
                        peak - static_cast<double>(kLargeMember >> 20));
    }
}

// ---- behind the web server ------------------------------------------------

int serverSeconds = 3;
const int kClients = 8;
const int kRounds = 9;

// The floor: a C program that prints bytes, built into dir.
std::string buildFloor(const testsupport::TempDir& dir, const std::string& bytes) {
    std::string source = "#include <stdio.h>\nstatic const unsigned char bytes[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) source += "\n";
        source += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
    }
    source += "\n};\nint main(void) {\n    fwrite(bytes, 1, sizeof bytes, stdout);\n    return 0;\n}\n";
    return buildC(dir, "floor", source);
}

// One HTTP/1.0 GET on a new connection; the bytes received, -1 on failure.
long fetch(int port, const std::string& request) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    long got = -1;
    if (connect(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0 &&
        send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        got = 0;
        bool ok = false;
        for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) {
            if (got == 0) ok = n > 12 && std::memcmp(buffer + 9, "200", 3) == 0;
            got += n;
        }
        if (!ok) got = -1;
    }
    close(s);
    return got;
}

struct Served {
    int64_t requests = 0;
    double seconds = 0, cpu = 0, programCpu = 0;
    bool failed = false;
};

// The process of this one's children that runs the CGI programs (lighttpd
// itself, or fcgiwrap behind nginx), 0 for none.
int serverPid(const char* name) {
    std::string self = std::to_string(getpid());
    int found = 0;
    DIR* proc = opendir("/proc");
    while (proc && !found) {
        struct dirent* e = readdir(proc);
        if (!e) break;
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos || line.find(std::string("(") + name + ")") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self) found = std::atoi(e->d_name);
    }
    if (proc) closedir(proc);
    return found;
}

// The CPU seconds of the ended children that a process has waited for
// (fields cutime and cstime of /proc/pid/stat).
double waitedChildrenCpu(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 17 && rest >> field; ++i)
        if (i >= 16) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Serves path with program behind lighttpd for a while at kClients clients;
// the requests answered, the time, the CPU time of the programs it ran, and
// that of the server and the programs together (ended children count once
// the server has ended).
void serve(testsupport::WebServer::Kind kind, const std::string& program, const std::string& directory,
           const std::string& path, long expect, Served& total) {
    double cpu = benchsupport::childCpuSeconds();
    auto server = std::make_unique<testsupport::WebServer>(program, directory, kind);
    int pid = server->running() ? serverPid(kind == testsupport::WebServer::kLighttpd ? "lighttpd" : "fcgiwrap") : 0;
    if (!pid) {
        total.failed = true;
        return;
    }
    double programCpu = waitedChildrenCpu(pid);
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::atomic<int64_t> requests{0};
    std::atomic<bool> failed{false};
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::seconds(serverSeconds);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                if (fetch(server->port(), request) < expect) failed = true;
                else ++requests;
            }
        });
    for (std::thread& t : clients) t.join();
    total.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total.programCpu += waitedChildrenCpu(pid) - programCpu;
    server.reset();
    total.cpu += benchsupport::childCpuSeconds() - cpu;
    total.requests += requests;
    total.failed = total.failed || failed;
}

// kohwebx and the floor behind a web server, in turns, for one request.
void besideTheFloor(testsupport::WebServer::Kind kind, const char* what, const std::string& pathInfo) {
    Help& h = help("small");
    testsupport::RunOptions options;
    options.cwd = h.dir.path();
    options.cleanEnv = true;
    options.setEnv = cgi(pathInfo);
    testsupport::RunResult direct = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
    testsupport::TempDir floorDir;
    std::string floor = buildFloor(floorDir, direct.out);
    if (floor.empty() || (direct.status != 0 && direct.status != 1)) return;
    long expect = static_cast<long>(direct.out.size());
    std::string url = "/cgi-bin/kohwebx.exe" + pathInfo;
    // The throughput ratio is the median of the rounds' own ratios: a round
    // that the shared machine slowed counts once, not by its weight. The two
    // take turns at going first, so that a load that grows or fades over a
    // round favours neither.
    Served program, least;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        Served programRound, leastRound;
        auto serveProgram = [&] {
            serve(kind, testsupport::binPath("kohwebx"), h.dir.path(), url, expect, programRound);
        };
        auto serveFloor = [&] { serve(kind, floor, floorDir.path(), url, expect, leastRound); };
        if (round % 2 == 0) {
            serveProgram();
            serveFloor();
        } else {
            serveFloor();
            serveProgram();
        }
        for (auto both : {std::make_pair(&programRound, &program), std::make_pair(&leastRound, &least)}) {
            both.second->requests += both.first->requests;
            both.second->seconds += both.first->seconds;
            both.second->cpu += both.first->cpu;
            both.second->programCpu += both.first->programCpu;
            both.second->failed = both.second->failed || both.first->failed;
        }
        if (programRound.requests && leastRound.requests)
            ratios.push_back((programRound.requests / programRound.seconds) /
                             (leastRound.requests / leastRound.seconds));
    }
    if (program.failed || least.failed || ratios.empty()) {
        std::printf("%s: requests failed\n", what);
        return;
    }
    auto range = std::minmax_element(ratios.begin(), ratios.end());
    auto perRequest = [](double seconds, const Served& s) { return 1e3 * seconds / static_cast<double>(s.requests); };
    std::printf("%-50s %5.2f   (goal: >= 0.95; median of %zu rounds, %.2f to %.2f; %.0f against %.0f requests/s)\n",
                (std::string(what) + ", throughput / the floor's").c_str(), medianOf(ratios), ratios.size(),
                *range.first, *range.second, program.requests / program.seconds, least.requests / least.seconds);
    if (least.programCpu > 0)
        std::printf("%-50s %5.2f   (%.2f against %.2f ms of the program)\n",
                    (std::string(what) + ", CPU per request / the floor's").c_str(),
                    perRequest(program.programCpu, program) / perRequest(least.programCpu, least),
                    perRequest(program.programCpu, program), perRequest(least.programCpu, least));
    std::printf("%-50s %5.2f   (%.2f against %.2f ms)\n", "  the same with the web server's own CPU time",
                perRequest(program.cpu, program) / perRequest(least.cpu, least), perRequest(program.cpu, program),
                perRequest(least.cpu, least));
}

// The system calls of one run of program (strace -f -c), by name, and
// their total under "total"; empty without strace.
std::map<std::string, long> systemCallsOf(const std::string& program, const std::string& pathInfo) {
    std::map<std::string, long> calls;
    if (access("/usr/bin/strace", X_OK) != 0) return calls;
    testsupport::TempDir dir;
    testsupport::RunOptions options;
    options.cwd = help().dir.path();
    options.cleanEnv = true;
    options.setEnv = cgi(pathInfo);
    testsupport::runProgram("/usr/bin/strace", {"-f", "-c", "-o", dir.file("calls"), program}, options);
    std::ifstream in(dir.file("calls"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (f.size() >= 5 && std::isdigit(static_cast<unsigned char>(f[0][0])))
            calls[f.back()] = std::atol(f[3].c_str());
    }
    return calls;
}

// System calls of a 100 KB page against the floor's (a C program printing
// the same bytes), and the seeks of Expand per row.
void systemCalls() {
    std::string page = std::string("/en/small/Extract/0/main/") + kPage;
    help("small");
    std::map<std::string, long> program = systemCallsOf(testsupport::binPath("kohwebx"), page);
    if (program.empty()) return;
    testsupport::RunOptions options;
    options.cwd = help().dir.path();
    options.cleanEnv = true;
    options.setEnv = cgi(page);
    testsupport::RunResult direct = testsupport::runProgram(testsupport::binPath("kohwebx"), {}, options);
    testsupport::TempDir floorDir;
    std::string floor = buildFloor(floorDir, direct.out);
    if (floor.empty()) return;
    std::map<std::string, long> least = systemCallsOf(floor, page);
    std::printf("\nSystem calls of one request (strace -f -c):\n");
    std::printf("%-50s %5ld against %ld: %.2f   (goal: <= 2)\n", "Extract of a 100 KB page / the floor",
                program["total"], least["total"],
                static_cast<double>(program["total"]) / static_cast<double>(least["total"]));
    std::string kinds;
    for (const auto& c : program)
        if (c.first != "total") kinds += " " + c.first + " " + std::to_string(c.second);
    std::printf("  kohwebx:%s\n", kinds.c_str());
    kinds.clear();
    for (const auto& c : least)
        if (c.first != "total") kinds += " " + c.first + " " + std::to_string(c.second);
    std::printf("  the floor:%s\n", kinds.c_str());
    Help& h = help("rows");
    for (std::pair<int, uint32_t> rows : {std::make_pair(kFewRows, h.fewRows), std::make_pair(kManyRows, h.manyRows)}) {
        std::map<std::string, long> expand =
            systemCallsOf(testsupport::binPath("kohwebx"), "/en/rows/Expand/" + std::to_string(rows.second) + "/0");
        std::printf("%-50s %5ld calls, %ld lseek   (goal: no call per row)\n",
                    ("Expand of a book of " + std::to_string(rows.first) + " rows").c_str(), expand["total"],
                    expand["lseek"]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KOH_BIN", KOH_BIN_DIR, 0);  // the kohwebx of this build tree
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--server-seconds=", 17) == 0) {
            serverSeconds = std::atoi(argv[i] + 17);
            for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    help();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nRatios of times per request, the median of interleaved rounds' own ratios (wall clock, and CPU time of "
        "the process):\n");
    ratio("Extract 100 KB member / unzip -p", "extract-small", "unzip", "<= 1");
    ratio("Extract 100 KB member / cat of the page", "extract-small", "cat", "<= 1.3");
    ratio("Extract, 100,000-member / 100-member archive", "extract-many", "extract-few", "<= 1.5");
    ratio("The same, archives copied into place", "extract-many-copied", "extract-few-copied", "<= 1.5");
    ratio("The same, archives read back from the disk", "extract-many-from-disk", "extract-few-from-disk", "<= 1.5");
    ratio("Extract, 100,000-member archive / unzip -p", "extract-many", "unzip-many", "<= 1");
    for (const char* member : kLargeUnchanged)
        ratio((std::string("Extract of a 40 MB ") + member + " / unzip -p").c_str(),
              (std::string("extract-40mb-") + member).c_str(), (std::string("unzip-40mb-") + member).c_str(), "<= 1");
    peakMemory();
    auto& m = times();
    if (have("expand-wide"))
        std::printf("%-50s wall %5.1f ms  cpu %5.1f ms\n", "Expand of a level of 10,000 siblings",
                    1e3 * meanOf(m["expand-wide"].walls), 1e3 * meanOf(m["expand-wide"].cpus));
    ratio("Extract, 100,000-entry / 100-entry database", "extract-big", "extract-small-db", "<= 2");
    ratio("Expand of one book, 100,000-entry / 100-entry db", "expand-big", "expand-small",
          "grows with the rows shown (1,000 vs 10 rows), not 1,000x");
    ratio("Expand of one book, 200,000 / 20,000 rows", "expand-200000", "expand-20000", "<= 10.5");
    systemCalls();
    using testsupport::WebServer;
    struct Server {
        WebServer::Kind kind;
        const char* name;
        bool there;
    };
    for (const Server& server : {Server{WebServer::kLighttpd, "lighttpd", testsupport::haveLighttpd()},
                                 Server{WebServer::kNginx, "nginx+fcgiwrap", testsupport::haveNginx()}}) {
        if (serverSeconds <= 0 || !server.there) continue;
        std::printf("\nBehind %s at %d clients, beside the floor (a C program printing the same bytes):\n", server.name,
                    kClients);
        besideTheFloor(server.kind, "Extract of a 100 KB page", std::string("/en/small/Extract/0/main/") + kPage);
        besideTheFloor(server.kind, "Extract of an image", std::string("/en/small/Extract/0/main/") + kImage);
        besideTheFloor(server.kind, "Expand of a book of 10 rows",
                       "/en/small/Expand/" + std::to_string(help("small").smallBook) + "/0");
    }
    delete helpDirectory();
    return 0;
}
