// Navigation import and merge: a navigation page of up to 50,000 entries
// converted into a database, and up to 200 components of 1,000 entries each
// merged into one product database. Files go to the temporary directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "configtool/navigation/NavigationImport.h"
#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/messages/Messages.h"
#include "platform/file.h"
#include "tests/support/TestRun.h"

namespace {

using benchsupport::navigationPage;
using benchsupport::sections;

std::string scratch(const std::string& name) { return platform::tempDirectory() + "/koh_navbench_" + name; }

// The run the benchmarks write through, without progress dots or messages.
Publication& quiet() {
    static TestRun run;
    run.messages.setQuiet(true);
    return run.publication;
}

// Chapters of 100 entries (the chapter and 99 in sections), n entries.
std::string navPage(int n) { return navigationPage(benchsupport::chapters(n)); }

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void BM_ImportNavPage(benchmark::State& state) {
    quiet();
    int n = static_cast<int>(state.range(0));
    std::string page = scratch("page" + std::to_string(n) + ".htm");
    std::string toc = scratch("page" + std::to_string(n) + ".toc");
    writeFile(page, navPage(n));
    for (auto _ : state) benchmark::DoNotOptimize(importNavHtmFile(quiet(), page.c_str(), toc.c_str(), 1));
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    std::remove(page.c_str());
    std::remove(toc.c_str());
    quiet().discardBackups();
}
BENCHMARK(BM_ImportNavPage)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

// The product: one top-level entry per component; component i holds one
// under-site naming entry i with `entries` - 1 entries below it.
void BM_MergeComponents(benchmark::State& state) {
    quiet();
    int components = static_cast<int>(state.range(0));
    int entries = static_cast<int>(state.range(1));
    std::string first = "<html><head><title>P</title></head><body><ul>\n";
    for (int i = 0; i < components; ++i)
        first += "<li><a href=\"k" + std::to_string(i) + "/index.htm\">Component " + std::to_string(i) + "</a>\n";
    first += "</ul></body></html>\n";
    std::string firstPage = scratch("first.htm"), firstToc = scratch("first.toc");
    writeFile(firstPage, first);
    importNavHtmFile(quiet(), firstPage.c_str(), firstToc.c_str(), 1);
    std::vector<std::string> tocs;
    for (int i = 1; i < components; ++i) {
        // One under-site naming product entry i, the sections below it.
        std::string page = scratch("comp" + std::to_string(i) + ".htm");
        std::string k = "k" + std::to_string(i);
        std::string body = "<ol>\n<li><a href=\"" + k + "/index.htm\">_Under Component " + std::to_string(i) +
                           "</a>\n<ul>\n" + sections(entries - 1, k) + "</ul>\n</ol>\n";
        writeFile(page, navigationPage(body));
        tocs.push_back(scratch("comp" + std::to_string(i) + ".toc"));
        importNavHtmFile(quiet(), page.c_str(), tocs.back().c_str(), i + 1);
        std::remove(page.c_str());
    }
    std::string product = scratch("product.toc");
    for (auto _ : state) {
        ProductNavigation navigation(quiet(), product.c_str());
        navigation.replaceBy(firstToc.c_str());
        for (const std::string& toc : tocs) navigation.merge(toc.c_str());
        navigation.write();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(components - 1) * entries);
    for (const std::string& toc : tocs) std::remove(toc.c_str());
    for (const std::string& f : {firstPage, firstToc, product}) std::remove(f.c_str());
    quiet().discardBackups();
}
// The product is built in memory and written once, so the whole run is
// linear in the entries: the items per second stay the same as the
// components grow.
BENCHMARK(BM_MergeComponents)
    ->Args({25, 1000})
    ->Args({25, 4000})
    ->Args({50, 1000})
    ->Args({100, 1000})
    ->Args({200, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
