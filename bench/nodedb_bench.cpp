// Node database benchmarks: lookups and walks over a 100,000-entry
// navigation database, and an in-memory database growing to tens of MB.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NameHash.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/TestRun.h"

namespace {

constexpr int kTops = 1000;
constexpr int kKids = 99;  // 1000 x (1 + 99) = 100,000 entries

// The static initialiser runs once, so all benchmarks share one directory. mkdtemp writes the
// random suffix into tmpl, which is why that is an array and not a pointer to a literal. If it
// fails, the files go to /tmp itself.
std::string scratchDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kohbenchXXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// The run the benchmarks write through.
Publication& benchRun() {
    static TestRun run;
    return run.publication;
}

// The database and the lookups both take their names from here, so they match: pageName(2, 5) is
// "book2/page5.htm".
std::string pageName(int top, int kid) { return "book" + std::to_string(top) + "/page" + std::to_string(kid) + ".htm"; }

// Builds the database the way the navigation import does: every record
// written with its strings in order, then its links, then the bucket heads.
const std::string& navigationDatabase() {
    // Built on the first call only; the benchmarks call this before their loop or while timing is
    // paused, so the build is not measured.
    static std::string path = [] {
        std::string p = scratchDir() + "/big.toc";
        MemoryRootNode db(benchRun(), p.c_str(), &kNavigationLayout, RootNode::kCreate);
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.reserve(kTops * (kKids + 1));
        for (int t = 0; t < kTops; ++t) {
            // k 0 is the top entry and 1 to 99 its children, so entry (t, k) lies at nodes[t * 100
            // + k]: (2, 5) is nodes[205].
            for (int k = 0; k <= kKids; ++k) {
                std::unique_ptr<Node> n(new Node(&db));
                n->setFile(pageName(t, k).c_str());
                n->setTitle(("Topic " + std::to_string(t) + "." + std::to_string(k)).c_str());
                n->level = k == 0 ? 1 : 2;
                // The links are record ids, which the nodes have only once written; hence all
                // records are written before the first link is set.
                db.writeNode(n.get());
                nodes.push_back(std::move(n));
            }
        }
        uint32_t heads[kBucketCount] = {};
        std::vector<Node*> tailNode(kBucketCount, nullptr);
        for (int t = 0; t < kTops; ++t) {
            Node* top = nodes[t * (kKids + 1)].get();
            // 0 means no neighbour: the first top has no previous entry, the last no next one, and
            // likewise for the children below.
            top->previousId = t ? nodes[(t - 1) * (kKids + 1)]->recordId : 0;
            top->nextId = t + 1 < kTops ? nodes[(t + 1) * (kKids + 1)]->recordId : 0;
            top->firstChildId = nodes[t * (kKids + 1) + 1]->recordId;
            for (int k = 1; k <= kKids; ++k) {
                Node* n = nodes[t * (kKids + 1) + k].get();
                n->parentId = n->bookId = top->recordId;
                n->previousId = k > 1 ? nodes[t * (kKids + 1) + k - 1]->recordId : 0;
                n->nextId = k < kKids ? nodes[t * (kKids + 1) + k + 1]->recordId : 0;
            }
        }
        // Chains the entries of each bucket in file order. With records A, B and C in one bucket,
        // the head is A, A links to B and B to C. tailNode[b] is set whenever heads[b] is, so the
        // else branch has a node to extend.
        for (auto& n : nodes) {
            int b = nameHash(n->getFile());
            if (!heads[b]) heads[b] = n->recordId;
            else tailNode[b]->hashNextId = n->recordId;
            tailNode[b] = n.get();
        }
        // Waits for the loop above, since hashNextId is complete only when every entry has been
        // placed in its bucket.
        for (auto& n : nodes) db.writeLinks(n.get());
        db.setBucketHeads(heads);
        db.setFirstChild(nodes[0]->recordId);
        db.indexState = RootNode::kWriteHeads;
        // The root goes last, after its bucket heads, first child and state are set; the file is
        // then closed, because the benchmarks reopen it by path.
        db.writeNode(&db);
        db.close();
        benchRun().discardBackups();
        return p;
    }();
    return path;
}

// The fixed seed gives every run the same sequence of names. The top is 0 to 999 and the kid 0 to
// 99, so each name exists in the database, and a "found" below the iteration count means lookups
// missed.
void BM_FindByFile(benchmark::State& state) {
    RootNode db(diskFiles(), navigationDatabase().c_str(), &kNavigationLayout);
    unsigned seed = 12345;
    int64_t found = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        std::string name = pageName(static_cast<int>(seed % kTops), static_cast<int>((seed >> 10) % (kKids + 1)));
        std::unique_ptr<Node> n(db.findByFile(name.c_str(), -1));
        found += n != nullptr;
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindByFile);

// Visits the tree depth first with its own stack. The next entry is pushed before the first child,
// so the child is popped first; with this two-level tree at most two ids are pending. A full walk
// counts 1000 x 100 = 100,000 entries.
void BM_WalkNavigation(benchmark::State& state) {
    RootNode db(diskFiles(), navigationDatabase().c_str(), &kNavigationLayout);
    for (auto _ : state) {
        int64_t count = 0;
        std::vector<uint32_t> pending{db.firstChildId};
        while (!pending.empty()) {
            std::unique_ptr<Node> n(loadNode(pending.back(), &db));
            // Popped before the check for NULL, or a record that does not load would be tried
            // again forever.
            pending.pop_back();
            if (!n) continue;
            ++count;
            if (n->nextId) pending.push_back(n->nextId);
            if (n->firstChildId) pending.push_back(n->firstChildId);
        }
        benchmark::DoNotOptimize(count);
        state.counters["entries"] = static_cast<double>(count);
    }
}
BENCHMARK(BM_WalkNavigation)->Unit(benchmark::kMillisecond);

// Each iteration starts from a fresh copy, so no rebuild works on the result of the one before.
// The copying is not timed; opening the database, rebuilding and closing it are.
void BM_RebuildIndexInMemory(benchmark::State& state) {
    std::string copy = scratchDir() + "/rebuild.toc";
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* in = std::fopen(navigationDatabase().c_str(), "rb");
        std::FILE* out = std::fopen(copy.c_str(), "wb");
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        // Both files are closed before the database opens, which also flushes the last buffered
        // bytes of the copy.
        std::fclose(in);
        std::fclose(out);
        state.ResumeTiming();
        MemoryRootNode db(benchRun(), copy.c_str(), &kNavigationLayout, RootNode::kUpdate);
        db.indexState = RootNode::kRebuildChains;
        db.close();
    }
    benchRun().discardBackups();
}
BENCHMARK(BM_RebuildIndexInMemory)->Unit(benchmark::kMillisecond);

// Records of about 100 bytes until the buffer holds state.range(0) MB.
void BM_MemoryRootNodeGrowth(benchmark::State& state) {
    // Megabytes to bytes: 8 becomes 8,388,608.
    const long target = state.range(0) << 20;
    std::string path = scratchDir() + "/grow.toc";
    const std::string title(60, 't');
    for (auto _ : state) {
        MemoryRootNode db(benchRun(), path.c_str(), &kNavigationLayout, RootNode::kCreate);
        Node n(&db);
        n.setFile("some/page.htm");
        n.setTitle(title.c_str());
        n.level = 1;
        while (db.size() < target) {
            // With the id back at 0 the node counts as unwritten and is stored as a new record;
            // the loop ends only because the database grows.
            n.recordId = 0;
            db.writeNode(&n);
        }
        db.close();
        benchmark::DoNotOptimize(db.size());
    }
    state.SetBytesProcessed(state.iterations() * target);
    benchRun().discardBackups();
}
BENCHMARK(BM_MemoryRootNodeGrowth)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
