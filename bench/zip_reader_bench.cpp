// Member lookup and read in component archives of 100, 2,000 and 20,000
// stored members.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "platform/file.h"

namespace {

// The archive of n members "dirDDD/memberNNNNN.htm", built once.
const std::string& archive(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    std::string path = platform::tempDirectory() + "/koh_bench_" + std::to_string(n) + ".zip";
    std::string cmd = std::string("python3 '") + KOH_SOURCE_DIR + "/tests/archive/make_archives.py' --many " +
                      std::to_string(n) + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not build %s\n", path.c_str());
    return made[n] = path;
}

std::string member(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "DIR%03d/Member%05d.HTM", i % 100, i);
    return name;
}

// The last member of the directory, checked with one reader.
void BM_CheckLastMember(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    ZipReader reader(diskFiles(), archive(n).c_str());
    std::string name = member(n - 1);
    for (auto _ : state) benchmark::DoNotOptimize(reader.checkMember(name.c_str()));
}

// The last member, read into an edit buffer with one reader.
void BM_LoadLastMember(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    ZipReader reader(diskFiles(), archive(n).c_str());
    std::string name = member(n - 1);
    for (auto _ : state) {
        EditBuffer buffer;
        benchmark::DoNotOptimize(reader.loadMember(buffer, name.c_str()));
    }
}

// A new reader for every lookup, as a kohwebx request makes: the directory
// is read and indexed each time.
void BM_FirstLookup(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::string name = member(n / 2);
    for (auto _ : state) {
        ZipReader reader(diskFiles(), archive(n).c_str());
        benchmark::DoNotOptimize(reader.checkMember(name.c_str()));
    }
}

// 100 different members read with one reader (kohcfg extracting an index).
void BM_Load100Members(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    ZipReader reader(diskFiles(), archive(n).c_str());
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            EditBuffer buffer;
            benchmark::DoNotOptimize(reader.loadMember(buffer, member(i * (n / 100)).c_str()));
        }
    }
}

}  // namespace

BENCHMARK(BM_CheckLastMember)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(BM_LoadLastMember)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(BM_FirstLookup)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(BM_Load100Members)->Arg(100)->Arg(2000)->Arg(20000);
