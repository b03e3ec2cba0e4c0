// Merging a component's navigation database into the product's.
#include <filesystem>
#include <string>

#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/IOException.h"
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
        mergeNavigation(path(target).c_str(), path(source).c_str());
    }
};

TEST_F(Merge, MissingOrEmptyTargetBecomesACopyOfTheSource) {
    Bytes source = productFile();
    put("comp.toc", source);
    merge("missing.toc", "comp.toc");
    EXPECT_EQ(get("missing.toc"), source);
    EXPECT_TRUE(createdFiles().contains(path("missing.toc").c_str()));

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
    EXPECT_EQ(stored(kNav, f, 1).comp, 1u);                       // converted from the archive
    EXPECT_EQ(stored(kNav, f, stored(kNav, f, 1).child).comp, 0u);  // from the page on disk
    EXPECT_TRUE(exists("comp.toc"));
    EXPECT_EQ(filesStartingWith("nav"), 0);  // the temporary copy is gone
    EXPECT_TRUE(exists("prod.zip"));
}

TEST_F(MergeForms, TargetArchiveWithADatabaseIsExtracted) {
    Bytes product = productFile();
    makeArchive("prod.ZIP", {{"control/nav.toc", std::string(product.begin(), product.end())},
                             {"control/nav.htm", page("<ul><li>Not used</ul>")}});
    put("comp.toc", Bytes(1028, 0));
    EXPECT_EQ(captured([&] { merge("prod.ZIP", "comp.toc"); }), "");
    EXPECT_EQ(get("prod.toc"), product);
    EXPECT_TRUE(createdFiles().contains(path("prod.toc").c_str()));
}

}  // namespace

namespace {

// A product of 40 components merged one component at a time: its bytes and
// its messages are pinned, so that the in-memory build is held to them.
class Product : public navtest::NavigationTest {};

TEST_F(Product, StepwiseBuildIsPinned) {
    std::vector<std::string> tocs;
    captured([&] { tocs = navproduct::importProduct(dir, 40); });
    std::string printed = captured([&] { navproduct::stepwiseBuild(path("product.toc"), tocs); });
    Bytes product = get("product.toc");
    EXPECT_EQ(product.size(), navproduct::kProductSize);
    EXPECT_EQ(navproduct::digestOf(product), navproduct::kProductDigest);
    EXPECT_EQ(printed, navproduct::productMessages(40));
}

}  // namespace
