// Merging a component's navigation database into the product's.
#include <filesystem>
#include <string>

#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/files/IOException.h"
#include "platform/errors.h"
#include "platform/fault.h"
#include "tests/support/NavigationProduct.h"
#include "tests/support/NavigationTestSupport.h"

using namespace nodetest;
using navtest::NavigationTest;

namespace {

class Merge : public NavigationTest {
protected:
    // Guide(guide/index.htm) [ Setup(guide/setup.htm) [ Same(same.htm) ] ]
    static Bytes productFile() {
        HandFile f(kNav);
        f.add({0, 0, 0, 5, 0, 0, 0, 1, 1, "guide/index.htm", "Guide"});  // 1, 64 bytes
        f.add({0, 1, 1, 9, 0, 0, 0, 1, 2, "guide/setup.htm", "Setup"});  // 5, 64 bytes
        f.add({0, 1, 5, 0, 0, 0, 0, 1, 3, "same.htm", "Same"});          // 9, 48 bytes
        f.root(1);
        chain(f, {{"guide/index.htm", 1}, {"guide/setup.htm", 5}, {"same.htm", 9}});
        return f.bytes;
    }
    static void chain(HandFile& f, std::initializer_list<std::pair<const char*, uint32_t>> entries) {
        for (const auto& e : entries) f.bucket(hashOf(e.first), e.second);  // no two share a bucket
    }
    void merge(const std::string& target, const std::string& source) {
        mergeNavigation(run.publication, path(target).c_str(), path(source).c_str());
    }
};

TEST_F(Merge, MissingOrEmptyTargetBecomesACopyOfTheSource) {
    Bytes source = productFile();
    put("comp.toc", source);
    merge("missing.toc", "comp.toc");
    EXPECT_EQ(get("missing.toc"), source);
    EXPECT_TRUE(run.publication.createdFiles().contains(path("missing.toc").c_str()));

    put("empty.toc", Bytes(1028, 0));
    EXPECT_EQ(captured([&] { merge("empty.toc", "comp.toc"); }), "");
    EXPECT_EQ(get("empty.toc"), source);
}

TEST_F(Merge, UnderSitePlacesItsEntriesMergingEqualOnes) {
    put("product.toc", productFile());
    // Site under GUIDE\Setup.htm [ Same [ Deep ], Extra ], component 2.
    HandFile c(kNav);
    c.add({3, 0, 0, 5, 0, 0, 0, 2, 1, "GUIDE\\Setup.htm", "Setup"});  // 1
    c.add({0, 1, 1, 8, 0, 11, 0, 2, 2, "same.htm", "Same"});          // 5
    c.add({0, 1, 5, 0, 0, 0, 0, 2, 3, "deep.htm", "Deep"});           // 8
    c.add({0, 1, 1, 0, 5, 0, 0, 2, 2, "extra.htm", "Extra"});         // 11
    c.root(1);
    put("comp.toc", c.bytes);

    EXPECT_EQ(captured([&] { merge("product.toc", "comp.toc"); }), "");
    Bytes f = get("product.toc");
    EXPECT_EQ(treeOf(kNav, f), "Guide[Setup[Same[Deep] Extra]]");
    // The new records follow the old ones, carry the component's number and
    // are in the rebuilt hash chains.
    EXPECT_EQ(f.size(), static_cast<size_t>(1028 + 176 + 48 + 64));
    EXPECT_EQ(fileAt(kNav, f, 12), "deep.htm");
    EXPECT_EQ(stored(kNav, f, 12).comp, 2u);
    EXPECT_EQ(fileAt(kNav, f, 15), "extra.htm");
    EXPECT_EQ(stored(kNav, f, 9).comp, 1u);
    EXPECT_EQ(chainOf(kNav, f, hashOf("deep.htm")), "deep.htm");
    EXPECT_EQ(chainOf(kNav, f, hashOf("extra.htm")), "extra.htm");
    EXPECT_EQ(chainOf(kNav, f, hashOf("same.htm")), "same.htm");
}

TEST_F(Merge, SiteNotFoundIsReportedAndTheNextSitePlaced) {
    put("product.toc", productFile());
    // Nowhere@3(missing.htm) [ Lost ], then Guide@3(guide/index.htm) [ New ].
    HandFile c(kNav);
    c.add({3, 0, 0, 5, 0, 8, 0, 2, 1, "missing.htm", "Nowhere"});     // 1
    c.add({0, 1, 1, 0, 0, 0, 0, 2, 2, "lost.htm", "Lost"});           // 5
    c.add({3, 0, 0, 12, 1, 0, 0, 2, 1, "guide/index.htm", "Guide"});  // 8
    c.add({0, 8, 8, 0, 0, 0, 0, 2, 2, "new.htm", "New"});             // 12
    c.root(1);
    put("comp.toc", c.bytes);

    // The second site is found from the first top-level node and again
    // from its own; the second placement merges with the first.
    EXPECT_EQ(captured([&] { merge("product.toc", "comp.toc"); }),
              "Failed to find attachment site for missing.htm (Nowhere).\n");
    EXPECT_EQ(treeOf(kNav, get("product.toc")), "Guide[Setup[Same] New]");
}

// A damaged component whose sites' next links lead back to each other:
// from each top-level entry every site is looked for once, each top-level
// entry once, and the merge ends.
TEST_F(Merge, SitesWhoseLinksLeadBackAreLookedForOnce) {
    put("product.toc", productFile());
    // Top, then One@3(x1.htm) and Two@3(x2.htm), each the other's next.
    HandFile c(kNav);
    c.add({0, 0, 0, 0, 0, 4, 0, 2, 1, "top.htm", "Top"});  // 1
    c.add({3, 0, 0, 0, 1, 7, 0, 2, 1, "x1.htm", "One"});   // 4
    c.add({3, 0, 0, 0, 4, 4, 0, 2, 1, "x2.htm", "Two"});   // 7
    c.root(1);
    put("comp.toc", c.bytes);

    const std::string one = "Failed to find attachment site for x1.htm (One).\n",
                      two = "Failed to find attachment site for x2.htm (Two).\n";
    EXPECT_EQ(captured([&] { merge("product.toc", "comp.toc"); }), one + two + one + two + two + one);
    EXPECT_EQ(treeOf(kNav, get("product.toc")), "Guide[Setup[Same]]");
}

TEST_F(Merge, EntriesUnderNoSiteAreNotMerged) {
    Bytes product = productFile();
    put("product.toc", product);
    HandFile c(kNav);
    c.add({0, 0, 0, 5, 0, 0, 0, 2, 1, "guide/index.htm", "Guide"});
    c.add({0, 1, 1, 0, 0, 0, 0, 2, 2, "other.htm", "Other"});
    c.root(1);
    put("comp.toc", c.bytes);
    EXPECT_EQ(captured([&] { merge("product.toc", "comp.toc"); }), "");
    EXPECT_EQ(get("product.toc"), product);
}

TEST_F(Merge, TargetThatCannotBeOpenedForUpdateIsKept) {
    Bytes product = productFile();
    put("product.toc", product);
    put("comp.toc", Bytes(1028, 0));
    platform::fault::failOpen("product.toc", 1, platform::kErrLocked, 0);
    EXPECT_THROW(merge("product.toc", "comp.toc"), IOException);
    platform::fault::clear();
    EXPECT_EQ(get("product.toc"), product);
}

}  // namespace

namespace {

class MergeForms : public Merge {
protected:
    void SetUp() override {
        Merge::SetUp();
        const char* temp = std::getenv("TEMP");
        oldTemp = temp ? temp : "";
        hadTemp = temp != nullptr;
        platform::setEnvironment("TEMP", path("").c_str());
    }
    void TearDown() override {
        if (hadTemp) platform::setEnvironment("TEMP", oldTemp.c_str());
        else platform::unsetEnvironment("TEMP");
        Merge::TearDown();
    }
    // Files of the scratch directory whose names start with prefix.
    int filesStartingWith(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            n += e.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    }
    static std::string page(const std::string& body) {
        return "<html><head><title>N</title></head><body>" + body + "</body></html>\n";
    }
    std::string oldTemp;
    bool hadTemp = false;
};

TEST_F(MergeForms, TargetArchiveWithAPageIsConvertedFirst) {
    makeArchive("prod.zip", {{"control/nav.htm", page("<ul><li><a href=a.htm>A</a></ul>")}});
    putText("comp.htm", page("<ol><li><a href=A.HTM>A</a><ul><li><a href=b.htm>B</a></ul></ol>"));
    std::string printed = captured([&] { merge("prod.zip", "comp.htm"); });
    EXPECT_EQ(printed, ".\nImported 1 entries\n.\nImported 2 entries\n");
    Bytes f = get("prod.toc");
    EXPECT_EQ(treeOf(kNav, f), "A[B]");
    EXPECT_EQ(stored(kNav, f, 1).comp, 1u);                         // converted from the archive
    EXPECT_EQ(stored(kNav, f, stored(kNav, f, 1).child).comp, 0u);  // from the page on disk
    EXPECT_TRUE(exists("comp.toc"));
    EXPECT_EQ(filesStartingWith("nav"), 0);  // the temporary copy is gone
    EXPECT_TRUE(exists("prod.zip"));
}

// Only a name's ending makes an archive or a page: folders named like them
// on the way are folders.
TEST_F(MergeForms, FoldersNamedLikeArchivesOrPagesAreFolders) {
    std::filesystem::create_directories(path("docs.zip/x.htm"));
    makeArchive("docs.zip/x.htm/prod.zip", {{"control/nav.htm", page("<ul><li><a href=a.htm>A</a></ul>")}});
    putText("docs.zip/x.htm/comp.htm", page("<ol><li><a href=A.HTM>A</a><ul><li><a href=b.htm>B</a></ul></ol>"));
    std::string printed = captured([&] { merge("docs.zip/x.htm/prod.zip", "docs.zip/x.htm/comp.htm"); });
    EXPECT_EQ(printed, ".\nImported 1 entries\n.\nImported 2 entries\n");
    EXPECT_EQ(treeOf(kNav, get("docs.zip/x.htm/prod.toc")), "A[B]");
    EXPECT_TRUE(exists("docs.zip/x.htm/comp.toc"));

    // A database in such a folder is one: a missing one becomes a copy.
    EXPECT_EQ(captured([&] { merge("docs.zip/x.htm/copy.toc", "docs.zip/x.htm/comp.toc"); }), "");
    EXPECT_EQ(get("docs.zip/x.htm/copy.toc"), get("docs.zip/x.htm/comp.toc"));
}

TEST_F(MergeForms, TargetArchiveWithADatabaseIsExtracted) {
    Bytes product = productFile();
    makeArchive("prod.ZIP", {{"control/nav.toc", std::string(product.begin(), product.end())},
                             {"control/nav.htm", page("<ul><li>Not used</ul>")}});
    put("comp.toc", Bytes(1028, 0));
    EXPECT_EQ(captured([&] { merge("prod.ZIP", "comp.toc"); }), "");
    EXPECT_EQ(get("prod.toc"), product);
    EXPECT_TRUE(run.publication.createdFiles().contains(path("prod.toc").c_str()));
}

}  // namespace

namespace {

// The product's navigation built in memory (ProductNavigation) against the
// merge one component at a time (navproduct::stepwiseBuild): the same bytes
// and the same messages, for the pinned product of 40 components and for
// databases the index refuses or reads with care.
class Product : public Merge {
protected:
    struct Built {
        Bytes bytes;
        std::string printed;
        bool indexed = false;
    };
    Built built(const std::vector<std::string>& tocs, const std::string& rel = "built.toc") {
        Built b;
        b.printed = captured([&] {
            ProductNavigation product(run.publication, path(rel).c_str());
            for (size_t i = 0; i < tocs.size(); ++i) {
                if (i == 0) product.replaceBy(tocs[i].c_str());
                else product.merge(tocs[i].c_str());
            }
            b.indexed = product.indexed();
            product.write();
        });
        b.bytes = get(rel);
        return b;
    }
    Built stepwise(const std::vector<std::string>& tocs) {
        Built b;
        b.printed = captured([&] { navproduct::stepwiseBuild(run.publication, path("stepwise.toc"), tocs); });
        b.bytes = get("stepwise.toc");
        return b;
    }
    // Writes hand-made databases as comp<i>.toc; their paths.
    std::vector<std::string> put(const std::vector<Bytes>& databases) {
        std::vector<std::string> tocs;
        for (size_t i = 0; i < databases.size(); ++i) {
            tocs.push_back(path("comp" + std::to_string(i) + ".toc"));
            Merge::put("comp" + std::to_string(i) + ".toc", databases[i]);
        }
        return tocs;
    }
    // A component of one under-site naming file, with one entry below it
    // (records of 48 bytes: short names).
    static Bytes underSite(const char* file, const char* entryFile, const char* entryTitle, uint32_t comp) {
        HandFile c(kNav);
        c.add({3, 0, 0, 4, 0, 0, 0, comp, 1, file, "Site"});           // 1
        c.add({0, 1, 1, 0, 0, 0, 0, comp, 2, entryFile, entryTitle});  // 4
        c.root(1);
        return c.bytes;
    }
};

TEST_F(Product, BuiltInMemoryAsMergedStepwiseAndPinned) {
    std::vector<std::string> tocs;
    captured([&] { tocs = navproduct::importProduct(run.publication, dir, 40); });
    Built step = stepwise(tocs);
    EXPECT_EQ(step.bytes.size(), navproduct::kProductSize);
    EXPECT_EQ(navproduct::digestOf(step.bytes), navproduct::kProductDigest);
    EXPECT_EQ(step.printed, navproduct::productMessages(40));

    Built mem = built(tocs);
    EXPECT_TRUE(mem.indexed);
    EXPECT_EQ(mem.bytes, step.bytes);
    EXPECT_EQ(navproduct::digestOf(mem.bytes), navproduct::kProductDigest);
    EXPECT_EQ(mem.printed, step.printed);
    treeOf(kNav, mem.bytes);  // every record's links agree with its place
}

TEST_F(Product, EveryShortenedProductAsMergedStepwise) {
    std::vector<std::string> all;
    captured([&] { all = navproduct::importProduct(run.publication, dir, 24); });
    for (size_t n : {2, 3, 5, 8, 13, 21}) {
        std::vector<std::string> tocs(all.begin(), all.begin() + static_cast<long>(n));
        Built step = stepwise(tocs), mem = built(tocs);
        EXPECT_EQ(mem.bytes, step.bytes) << n << " components";
        EXPECT_EQ(mem.printed, step.printed) << n << " components";
    }
}

// A long list placed entry after entry at one place (the labels of the tree
// order are spread out again and again), and later components placing
// entries among and after it, some of the same pages.
TEST_F(Product, LongListsAtOnePlaceAsMergedStepwise) {
    using namespace navproduct;
    std::vector<Item> chapters;
    for (int c = 0; c < 4; ++c) chapters.push_back(node(chapter(c), "Chapter " + std::to_string(c), {}));
    std::vector<Item> many;
    for (int j = 0; j < 600; ++j) many.push_back(leaf("l/p" + std::to_string(j) + ".htm", "Long " + std::to_string(j)));
    std::vector<Item> deep;
    for (int j = 0; j < 300; j += 7)
        deep.push_back(node("l/p" + std::to_string(j) + ".htm", "Long " + std::to_string(j),
                            {leaf("d/q" + std::to_string(j) + ".htm", "Deeper")}));
    std::vector<Item> again;
    for (int j = 0; j < 300; j += 5) again.push_back(leaf("l/p" + std::to_string(j) + ".htm", "Again"));
    std::vector<std::string> pages = {pageOf({plain(chapters)}), pageOf({site("_After ", chapter(1), "C", many)}),
                                      pageOf({site("_After ", chapter(1), "C", deep)}),
                                      pageOf({site("_Before ", chapter(0), "C", again)}),
                                      pageOf({site("_Under ", "l/p299.htm", "L", many)})};
    std::vector<std::string> tocs;
    captured([&] {
        for (size_t i = 0; i < pages.size(); ++i) {
            putText("p" + std::to_string(i) + ".htm", pages[i]);
            tocs.push_back(path("p" + std::to_string(i) + ".toc"));
            importNavHtmFile(run.publication, path("p" + std::to_string(i) + ".htm").c_str(), tocs.back().c_str(),
                             int(i) + 1);
        }
    });
    Built step = stepwise(tocs), mem = built(tocs);
    EXPECT_TRUE(mem.indexed);
    EXPECT_EQ(mem.bytes, step.bytes);
    EXPECT_EQ(mem.printed, step.printed);
}

// The first place of the top level taken again and again: every component
// puts its entry before the one the component before it put first.
TEST_F(Product, FirstPlaceTakenAgainAndAgainAsMergedStepwise) {
    using namespace navproduct;
    std::vector<std::string> tocs;
    captured([&] {
        for (int i = 0; i <= 80; ++i) {
            std::string f = "f" + std::to_string(i) + ".htm", before = "f" + std::to_string(i - 1) + ".htm";
            std::string page = i == 0
                                   ? pageOf({plain({leaf(f, "First"), leaf("g.htm", "Second")})})
                                   : pageOf({site("_Before ", before, "F", {leaf(f, "Front " + std::to_string(i))})});
            putText("p" + std::to_string(i) + ".htm", page);
            tocs.push_back(path("p" + std::to_string(i) + ".toc"));
            importNavHtmFile(run.publication, path("p" + std::to_string(i) + ".htm").c_str(), tocs.back().c_str(),
                             i + 1);
        }
    });
    Built step = stepwise(tocs), mem = built(tocs);
    EXPECT_TRUE(mem.indexed);
    EXPECT_EQ(mem.bytes, step.bytes);
    EXPECT_EQ(titleAt(kNav, mem.bytes, rootOf(kNav, mem.bytes)), "Front 80");
}

// Hash chains that the file holds out of tree order: lookups find what the
// chains give first until a component changes the tree; then the chains are
// rebuilt in tree order. Without a change the file is kept as it was.
TEST_F(Product, ChainsOutOfTreeOrderAreReadAsTheFileHoldsThem) {
    HandFile f = chainsOutOfTreeOrder();
    HandFile none(kNav);
    none.add({0, 0, 0, 0, 0, 0, 0, 2, 1, "x.htm", "No site"});
    none.root(1);

    std::vector<std::string> kept = put({f.bytes, none.bytes});
    Built mem = built(kept);
    EXPECT_TRUE(mem.indexed);
    EXPECT_EQ(mem.bytes, f.bytes);
    EXPECT_EQ(mem.bytes, stepwise(kept).bytes);

    std::vector<std::string> tocs =
        put({f.bytes, underSite("x.htm", "n.htm", "One", 2), none.bytes, underSite("X.HTM", "m.htm", "Two", 4)});
    mem = built(tocs);
    EXPECT_TRUE(mem.indexed);
    EXPECT_EQ(mem.bytes, stepwise(tocs).bytes);
    EXPECT_EQ(treeOf(kNav, mem.bytes), "A[First[Two]] B[Second[One] Notes]");
    EXPECT_EQ(chainOf(kNav, mem.bytes, hashOf("x.htm")), "x.htm x.htm");
}

// Databases the index does not stand for are merged by walking their links,
// as the step-by-step merge walks them.
TEST_F(Product, DamagedDatabasesAsMergedStepwise) {
    HandFile stray(kNav);                                      // a live record outside the tree in a chain
    stray.add({0, 0, 0, 0, 0, 0, 0, 1, 1, "a.htm", "A"});      // 1
    stray.add({0, 0, 0, 0, 0, 0, 0, 1, 1, "s.htm", "Stray"});  // 4
    stray.root(1);
    stray.bucket(hashOf("a.htm"), 1);
    stray.bucket(hashOf("s.htm"), 4);
    HandFile loop(kNav);  // a top-level entry that is its own next
    loop.add({0, 0, 0, 0, 0, 1, 0, 1, 1, "a.htm", "A"});
    loop.root(1);
    loop.bucket(hashOf("a.htm"), 1);
    HandFile wrongParent(kNav);                                  // a child whose parent link names another entry
    wrongParent.add({0, 0, 0, 7, 0, 4, 0, 1, 1, "a.htm", "A"});  // 1
    wrongParent.add({0, 0, 0, 0, 1, 0, 0, 1, 1, "b.htm", "B"});  // 4
    wrongParent.add({0, 4, 4, 0, 0, 0, 0, 1, 2, "c.htm", "C"});  // 7
    wrongParent.root(1);
    HandFile looping(kNav);  // a component whose site's entry is its own next
    looping.add({3, 0, 0, 4, 0, 0, 0, 2, 1, "a.htm", "Site"});
    looping.add({0, 1, 1, 0, 0, 4, 0, 2, 2, "n.htm", "N"});
    looping.root(1);

    struct Case {
        const char* what;
        std::vector<Bytes> databases;
        bool indexed;
    } cases[] = {
        {"stray record in a chain",
         {stray.bytes, underSite("s.htm", "n.htm", "N", 2), underSite("a.htm", "m.htm", "M", 3)},
         false},
        {"loop of next links", {loop.bytes, underSite("a.htm", "n.htm", "N", 2)}, false},
        {"parent link elsewhere", {wrongParent.bytes, underSite("c.htm", "n.htm", "N", 2)}, false},
        {"component with a loop", {productFile(), looping.bytes, underSite("same.htm", "m.htm", "M", 3)}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tocs = put(c.databases);
        Built step = stepwise(tocs), mem = built(tocs);
        EXPECT_EQ(mem.indexed, c.indexed) << c.what;
        EXPECT_EQ(mem.bytes, step.bytes) << c.what;
        EXPECT_EQ(mem.printed, step.printed) << c.what;
    }
}

// Until write() the product's file is as it was; a write that comes up
// short leaves it so and raises IOException.
TEST_F(Product, TheFileChangesOnlyWhenWritten) {
    Bytes old = productFile();
    Merge::put("product.toc", old);
    std::vector<std::string> tocs = put({underSite("same.htm", "n.htm", "N", 2)});
    {
        ProductNavigation product(run.publication, path("product.toc").c_str());
        captured([&] { product.merge(tocs[0].c_str()); });
        EXPECT_EQ(get("product.toc"), old);
    }
    EXPECT_EQ(get("product.toc"), old);
    EXPECT_FALSE(run.publication.createdFiles().contains(path("product.toc").c_str()));

    ProductNavigation product(run.publication, path("product.toc").c_str());
    captured([&] { product.merge(tocs[0].c_str()); });
    platform::fault::shortWrite("product.toc.kohnew", 1, 100);
    EXPECT_THROW(product.write(), IOException);
    platform::fault::clear();
    EXPECT_EQ(get("product.toc"), old);
    EXPECT_FALSE(exists("product.toc.kohnew"));

    // A component database that cannot be read: no copy of it is made.
    ProductNavigation missing(run.publication, path("product.toc").c_str());
    try {
        missing.replaceBy(path("missing.toc").c_str());
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.name(), path("product.toc").c_str());
    }
    missing.write();
    EXPECT_EQ(get("product.toc"), old);

    ProductNavigation again(run.publication, path("product.toc").c_str());
    captured([&] { again.merge(tocs[0].c_str()); });
    again.write();
    EXPECT_EQ(treeOf(kNav, get("product.toc")), "Guide[Setup[Same[N]]]");
    EXPECT_TRUE(run.publication.createdFiles().contains(path("product.toc").c_str()));
}

}  // namespace
