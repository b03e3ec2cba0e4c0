// The product description "helpcfg.htm": product name, title and the order
// of the components.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "configtool/install/InstallUnit.h"
#include "configtool/run/ToolRun.h"
#include "tests/support/NavigationTestSupport.h"

namespace {

// Exercises the reading of the product description against real files in a scratch directory. Each
// test builds a unit on the "rw" directory, writes a page there or in "ro", runs the reader and
// checks the unit together with the component order in settings. That order outlives a single unit
// within a test, so a test that reads several pages has to reset it where the old names would
// matter.
class ProductDescription : public navtest::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        std::filesystem::create_directories(path("rw"));
    }
    // The components get names only, which is all the ordering and the clash check look at. The
    // empty third argument leaves the unit without a read-only directory.
    std::unique_ptr<InstallUnit> unit(const char* product, std::initializer_list<const char*> names = {}) {
        auto u = std::make_unique<InstallUnit>(product, path("rw").c_str(), "", 0, &settings, "");
        for (const char* name : names) {
            u->components.push_back(std::make_unique<ComponentInfo>());
            u->components.back()->name = name;
        }
        return u;
    }
    // Has to be called again before each read, because reading removes the page.
    void description(const std::string& body) {
        putText("rw/helpcfg.htm", "<html><head><title>d</title></head><body>\n" + body + "\n</body></html>\n");
    }
    ToolRun settings;  // the run's component order
    static std::string names(const InstallUnit& u) {
        std::string out;
        for (int i = 0; i < u.componentCount(); ++i) out += (i ? " " : "") + std::string(u.component(i).name.text());
        return out;
    }
};

// Each row pairs a name given beforehand with a heading. The rows cover colons on both sides of
// the name, inner markup and spacing kept out of or in the title, a given name that wins, and the
// refusals, which leave the title empty.
TEST_F(ProductDescription, HeadingNamesTheProductAndGivesItsTitle) {
    struct Case {
        const char* product;  // given with /prod, "" when not
        const char* heading;
        HelpConfigRead result;
        const char* name;
        const char* title;
    } cases[] = {
        {"", "<h1>help1: Help for Product One</h1>", kHelpConfigRead, "help1", "Help for Product One"},
        {"", "<h2>  ::help1:: Help  for <b>One</b> </h2>", kHelpConfigRead, "help1", "Help  for One"},
        {"given", "<h1>help1: Help for Product One</h1>", kHelpConfigRead, "given", "Help for Product One"},
        {"", "<h1>help1: Help</h1>", kHelpConfigRead, "", ""},  // two words change nothing
        {"", "<h3>my-help: The Help</h3>", kProductNameNotAlphanumeric, "my-help", ""},
        {"bad-name", "<h1>help1: Help for One</h1>", kProductNameNotAlphanumeric, "bad-name", ""},
        {"", "<h1>help1: Help for One", kHelpConfigUnreadable, "", ""},  // the heading is never closed
        {"", "<p>no heading at all</p>", kHelpConfigRead, "", ""},
    };
    for (const Case& c : cases) {
        // A fresh unit per row, since a name or title left from the row before would change the
        // outcome.
        auto u = unit(c.product);
        description(c.heading);
        EXPECT_EQ(u->readHelpConfig(), c.result) << c.heading;
        EXPECT_EQ(u->productName, c.name) << c.heading;
        EXPECT_EQ(u->title, c.title) << c.heading;
        EXPECT_FALSE(exists("rw/helpcfg.htm")) << "the description never stays";
    }
}

// Only the first list counts, and only items whose first word is exactly a component's name. "Idx"
// differs in case, "ref-1" is not alphanumeric, one item is empty and "missing" is no component,
// so three names remain.
TEST_F(ProductDescription, ListOrdersTheComponents) {
    auto u = unit("prod", {"idx", "extra", "main", "ref"});
    description(
        "<h1>prod: The Product Help</h1>\n<ul><li>main: Main book<li>ref: Reference\n"
        "<li>Idx: upper case<li>ref-1: not a name<li><li>idx: Index<li>missing: not a component</ul>\n"
        "<ul><li>extra: a second list is not read</ul>");
    EXPECT_EQ(u->readHelpConfig(), kHelpConfigRead);
    // Each name brings its own blank on both sides, hence the double blanks between neighbours.
    EXPECT_EQ(settings.componentOrder, " main  ref  idx ");
    // Sorting is readProductConfig's: named first in the order, the rest after.
    std::vector<const ComponentInfo*> order;
    for (auto& c : u->components) order.push_back(c.get());
    // Repeats the sort of readProductConfig on plain pointers, because readHelpConfig alone leaves
    // the components unsorted.
    std::stable_sort(order.begin(), order.end(), [this](const ComponentInfo* a, const ComponentInfo* b) {
        return compareByListPosition(settings.componentOrder, &a, &b) < 0;
    });
    std::string sorted;
    for (const ComponentInfo* c : order) sorted += std::string(c->name.text()) + " ";
    // The positions are 1 for main, 7 for ref and 12 for idx; extra is not found and goes last.
    EXPECT_EQ(sorted, "main ref idx extra ");
}

// The order is filled beforehand as if another page had been read. The new page lists ref first,
// yet main stays ahead of it.
TEST_F(ProductDescription, ALaterLanguageOnlyAddsNames) {
    settings.componentOrder = " main  ref ";
    auto u = unit("prod", {"main", "ref", "new"});
    description("<h1>prod: The Product Help</h1><ul><li>ref: r<li>new: n<li>main: m</ul>");
    EXPECT_EQ(u->readHelpConfig(), kHelpConfigRead);
    // Repeated names are kept in the string; only their first positions, 1 for main and 7 for ref,
    // take part in comparisons.
    EXPECT_EQ(settings.componentOrder, " main  ref  ref  new  main ");
    const ComponentInfo* a = u->components[0].get();  // main
    const ComponentInfo* b = u->components[1].get();  // ref
    const ComponentInfo* c = u->components[2].get();  // new
    EXPECT_EQ(compareByListPosition(settings.componentOrder, &a, &b), -1);
    // new stands at 17, behind ref at 7, so a name added later sorts after the earlier ones.
    EXPECT_EQ(compareByListPosition(settings.componentOrder, &c, &b), 1);
}

TEST_F(ProductDescription, ReadProductConfigFetchesOrdersAndRefuses) {
    // Nowhere to be found: skipped without a message.
    auto none = unit("prod", {"main"});
    // The unit has no read-only directory and "rw" holds no page, so the fetch fails before
    // anything is parsed.
    EXPECT_EQ(captured([&] { EXPECT_EQ(none->readProductConfig(), kStepFailed); }), "");

    // From the read-only directory (copied, then read and removed), the
    // components sorted by the list.
    std::filesystem::create_directories(path("ro"));
    putText("ro/helpcfg.htm", "<html><body><h1>prod: The Product</h1><ul><li>b: x<li>a: y</ul></body></html>");
    putText("ro/hgssrch.htm", "<html><body><form></form></body></html>");
    auto u = std::make_unique<InstallUnit>("prod", path("rw").c_str(), path("ro").c_str(), 0, &settings, "");
    // The starting order a, c, b differs from the expected result, so an omitted sort would show.
    for (const char* name : {"a", "c", "b"}) {
        u->components.push_back(std::make_unique<ComponentInfo>());
        u->components.back()->name = name;
    }
    EXPECT_EQ(captured([&] { EXPECT_EQ(u->readProductConfig(), kStepDone); }), "");
    // The list gives " b  a ": b at 1, a at 4, and the unlisted c last.
    EXPECT_EQ(names(*u), "b a c");
    EXPECT_EQ(u->title, "The Product");
    // Unlike the description, a fetched search form stays in the writable directory for the later
    // rewriting.
    EXPECT_EQ(text("rw/hgssrch.htm"), "<html><body><form></form></body></html>");
    EXPECT_FALSE(exists("rw/helpcfg.htm"));
    // Only the copy is removed; the page in the read-only directory must survive.
    EXPECT_EQ(text("ro/helpcfg.htm").size() > 0, true);

    // A component named like the product: kMsgComponentNamedLikeProduct (90), no components left.
    settings.componentOrder = "";
    // The unit starts without a name, so the clash with its component help1 arises only once the
    // heading has been read.
    auto same = unit("", {"help1", "other"});
    description("<h1>help1: Help for Product One</h1>");
    EXPECT_EQ(captured([&] { EXPECT_EQ(same->readProductConfig(), kStepFailed); }),
              "You cannot use a component with the same name as the product.\nThe product help1 was not registered.\n");
    EXPECT_EQ(same->componentCount(), 0);

    // An unreadable description: kMsgCannotReadMarkup (24) as a warning with the path, as an
    // error with the name.
    auto empty = unit("prod", {"main"});
    // An empty file can be fetched but not parsed, so both messages appear: the warning from
    // readHelpConfig, then the error from readProductConfig.
    putText("rw/helpcfg.htm", "");
    EXPECT_EQ(captured([&] { EXPECT_EQ(empty->readProductConfig(), kStepFailed); }),
              "Could not read markup for " + path("rw") + "\\helpcfg.htm.\nCould not read markup for helpcfg.htm\n");
}

}  // namespace
