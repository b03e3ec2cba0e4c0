// Loading HTML pages as MarkupDocument: time must grow about linearly with
// the page's size. Each case runs at 1, 2 and 5 MB; Google Benchmark fits
// the complexity over the three sizes (expect O(N) with a small RMS).
//   <build>/bench/markup_bench  (configure with -DKOH_BENCH=ON, Release)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "configtool/markup/MarkupDocument.h"
#include "helpdata/files/FileAccess.h"
#include "platform/file.h"

namespace {

const long kMB = 1 << 20;

// Sections of a heading, loose text, an unclosed paragraph, lists nested up
// to 40 levels deep (every 1000th section 600 levels) with unclosed items,
// and a definition list: about 2000 headings per MB, 10,000 in 5 MB.
std::string page(long bytes) {
    std::string s = "<html><head><title>Bench</title></head><body>\n";
    for (long i = 0; static_cast<long>(s.size()) < bytes; ++i) {
        s += "<h2>Heading " + std::to_string(i) + "</h2>\nSome text <b>bold</b> and <a href=x.htm>a link</a> \n";
        s += "<p>A paragraph <i>never</i> closed\n";
        int depth = i % 1000 == 999 ? 600 : static_cast<int>(i % 40) + 1;
        for (int d = 0; d < depth; ++d) s += "<ul><li>item ";
        for (int d = 0; d < depth; ++d) s += "</ul>";
        s += "\n<dl><dt>term<dd>definition </dl>\n";
    }
    return s + "</body></html>\n";
}

// Headings that are never closed, each with a paragraph inside: every heading
// start tag looks for its end through the rest of the page.
std::string unclosedHeadings(long bytes) {
    std::string s = "<html><head><title>Bench</title></head><body>\n";
    for (long i = 0; static_cast<long>(s.size()) < bytes; ++i)
        s += "<h" + std::to_string(i % 6 + 1) + "><p>Heading text that is never closed, " + std::to_string(i) + "\n";
    return s + "</body></html>\n";
}

std::string plainText(long bytes) {
    std::string s;
    for (long i = 0; static_cast<long>(s.size()) < bytes; ++i)
        s += "line " + std::to_string(i) + " with <angle> brackets &lt; and\r\n";
    return s;
}

// One file per generator and size, written once and removed at exit.
const std::string& fileFor(std::string (*make)(long), long bytes) {
    static std::map<std::pair<void*, long>, std::string> files;
    auto key = std::make_pair(reinterpret_cast<void*>(make), bytes);
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    std::string path = platform::makeTempFile(platform::tempDirectory().c_str(), "mkbench");
    std::string text = make(bytes);
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "wb");
    if (!f || f->write(text.data(), text.size()) != text.size()) std::abort();
    f->close();
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            for (auto& entry : files) platform::removeFile(entry.second.c_str());
        });
    }
    return files[key] = path;
}

void load(benchmark::State& state, std::string (*make)(long)) {
    long bytes = state.range(0) * kMB;
    const std::string& path = fileFor(make, bytes);
    for (auto _ : state) {
        MarkupDocument doc(diskFiles(), path.c_str());
        if (!doc.load()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc.first());
    }
    state.SetComplexityN(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_LoadPage(benchmark::State& state) { load(state, page); }
void BM_LoadUnclosedHeadings(benchmark::State& state) { load(state, unclosedHeadings); }
void BM_LoadPlainText(benchmark::State& state) { load(state, plainText); }

// A minimum time of 2 s per size, so that the first load's page faults do
// not distort the fit.
#define KOH_MARKUP_SIZES \
    ->Arg(1)->Arg(2)->Arg(5)->MinTime(2.0)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_LoadPage) KOH_MARKUP_SIZES;
BENCHMARK(BM_LoadUnclosedHeadings) KOH_MARKUP_SIZES;
BENCHMARK(BM_LoadPlainText) KOH_MARKUP_SIZES;

}  // namespace
