// Update files: the dates of the updates page, the table of newest links and
// the extraction into the unit's writable directory.
#include "configtool/install/UpdateFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "configtool/install/InstallUnit.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/files/IOException.h"
#include "platform/fault.h"
#include "tests/support/NavigationTestSupport.h"

namespace {

// Local time of a calendar date, as the parser must give it.
int64_t local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date; 0
    // would shift summer dates by an hour in zones that have it.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

int64_t today(int hour, int minute = 0, int second = 0) {
    std::time_t now = std::time(nullptr);
    // Copied out at once, because localtime returns a shared buffer that a later time call may
    // overwrite.
    std::tm t = *std::localtime(&now);
    return local(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, hour, minute, second);
}

// Without a mark 12:15 is a quarter past midnight, with p.m. a quarter past noon, and the mark may
// touch the time. The day check ignores the month's length: 30 February passes and rolls over to 2
// March, while day 32, day 0 and month 13 give 0.
TEST(ParseDateTime, DatesTimesAndTheAfternoon) {
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"1999/05/01 10:30 p.m.", local(1999, 5, 1, 22, 30)},
        {"  1999/05/01 10:30 P.M.  ", local(1999, 5, 1, 22, 30)},
        {"98/12/31", local(1998, 12, 31)},
        {"05/1/2", local(2005, 1, 2)},
        {"2001/1/2", local(2001, 1, 2)},
        {"12:15", today(0, 15)},
        {"12:15p.m.", today(12, 15)},
        {"3:05:07 p.m.", today(15, 5, 7)},
        {"updated 1999/05/01 10:30", local(1999, 5, 1, 22, 30)},  // "updated" holds a "p"
        {"1999/02/30", local(1999, 3, 2)},                        // normalised by mktime
        {"1999/13/01", 0},
        {"1999/04/32", 0},
        {"1999/04/0", 0},
        {"", today(0)},
        {"10:75:99", today(10)},  // minutes and seconds out of range count as 0
    };
    for (const Case& c : cases) EXPECT_EQ(parseDateTime(c.text), c.expected) << c.text;
}

// The fixture is made anew for each test, so the collect calls within one test fill one table,
// like the pages of successive components.
class DatedLinks : public navtest::NavigationTest {
protected:
    int collect(const std::string& body, int component) {
        putText("page.htm", "<html><body>\n" + body + "</body></html>\n");
        MarkupDocument page(run.publication, path("page.htm").c_str());
        EXPECT_TRUE(page.load());
        return collectDatedLinks(table, page, component);
    }
    std::vector<DatedLink> table;
};

TEST_F(DatedLinks, NewestLinkOfEachNameWins) {
    // Three links are counted but they make two rows, for b.htm and B.HTM share one: the result
    // counts usable links, not new rows.
    EXPECT_EQ(collect("<ul><li><a href=\"a.htm\">A</a> 1999/05/01 10:30 p.m.\n"
                      "<li><a href='b.htm'>B</a> 1999/01/01\n<li><a href=\"B.HTM\">B</a> 1999/01/01</ul>\n",
                      0),
              3);
    // This page adds only the row of c.htm. For b.htm 1 February beats 1 January; the date of
    // a.htm merely equals the stored one, which is not enough to take the row over.
    EXPECT_EQ(collect("<ul><li><a href=\"B.Htm\">B</a> 1999/02/01<li><a href=\"a.htm\">A</a> 1999/05/01 10:30 p.m."
                      "<li><a href=\"c.htm\">C</a></ul>\n",
                      1),
              3);
    // Names that differ only in case are one row: b.htm, B.HTM and B.Htm.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].href, "a.htm");
    EXPECT_EQ(table[0].component, 0);  // an equal date keeps the first component
    EXPECT_EQ(table[0].time, static_cast<double>(local(1999, 5, 1, 22, 30)));
    EXPECT_EQ(table[1].href, "B.Htm");  // the later date wins, with its spelling
    EXPECT_EQ(table[1].component, 1);
    EXPECT_EQ(table[1].time, static_cast<double>(local(1999, 2, 1, 0, 0)));
    EXPECT_EQ(table[2].href, "c.htm");
    EXPECT_EQ(table[2].time, static_cast<double>(today(0)));  // no date: today
}

TEST_F(DatedLinks, OnlyTheFirstListAndOnlyTargetsInsideTheDirectory) {
    // The first ul end tag is the inner list's, so nested.htm still counts while after.htm and
    // second.htm do not. The seven targets between ok.htm and the inner list are refused;
    // sub\..\x.htm shows that a backslash separates directories as a slash does.
    EXPECT_EQ(collect("<p><a href=\"before.htm\">x</a></p>\n"
                      "<ul><li><a href=\"ok.htm\">ok</a>"
                      "<li><a href=\"../up.htm\">up</a><li><a href=\"/abs.htm\">abs</a><li><a href=\"\\\\x.htm\">x</a>"
                      "<li><a href=\"c:x.htm\">drive</a><li><a href=\"sub\\..\\x.htm\">dots</a>"
                      "<li><a href=\"two words.htm\">blank</a><li><a href=\"\">empty</a>"
                      "<li><ul><li><a href=\"nested.htm\">n</a></ul><li><a href=\"after.htm\">after</a></ul>\n"
                      "<ul><li><a href=\"second.htm\">second</a></ul>\n",
                      0),
              2);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].href, "ok.htm");
    EXPECT_EQ(table[1].href, "nested.htm");
}

TEST_F(DatedLinks, AFullTableTakesNoMoreNames) {
    std::string body = "<ul>";
    for (size_t i = 0; i < kMaxDatedLinks + 2; ++i)
        body += "<li><a href=\"f" + std::to_string(i) + ".htm\">f</a> 1999/01/01";
    body += "</ul>\n";
    // Links that find no free row are counted too: 502 links, but 500 rows, without f500 and f501.
    EXPECT_EQ(collect(body, 0), static_cast<int>(kMaxDatedLinks + 2));
    EXPECT_EQ(table.size(), kMaxDatedLinks);
    // Not even a later date of a name already in the table changes its row.
    EXPECT_EQ(collect("<ul><li><a href=\"f0.htm\">f</a> 2001/01/01</ul>\n", 1), 1);
    EXPECT_EQ(table[0].component, 0);
}

// Archives and extracted files share the directory rw. A test writes its archives with component()
// first, since run() loads them before it installs.
class InstallUpdates : public navtest::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        std::filesystem::create_directories(path("rw"));
        // Keeps message catalogs installed on the machine out of the test, which compares a
        // message word for word.
        tool.messages.setCatalogDirectory("/nonexistent");
        unit.reset(new InstallUnit("prod", path("rw").c_str(), "", false, &tool, ""));
    }
    void component(const std::string& name, navtest::Members members) {
        auto page = members.find("updates/updates.htm");
        // Tests give only the body of the updates page. A component without that page stays
        // without it, which is a case of its own.
        if (page != members.end()) page->second = "<html><body>\n" + page->second + "\n</body></html>\n";
        members["control/nav.htm"] = "<html><body><ul><li><a href=\"x.htm\">x</a></ul></body></html>\n";
        makeArchive("rw/" + name + ".zip", members);
    }
    // Both steps run inside captured(), so the returned text holds the messages of either. Loading
    // comes first because installUpdates fails without components.
    std::string run(InstallUnit& unit, UnitStep expected = kStepDone) {
        return captured([&] {
            EXPECT_EQ(unit.loadComponents(), kStepDone);
            EXPECT_EQ(unit.installUpdates(), expected);
        });
    }
    ToolRun tool;  // the run the unit's files are written through
    std::unique_ptr<InstallUnit> unit;
};

TEST_F(InstallUpdates, EachFileComesFromTheComponentThatDatesItLatest) {
    component("a", {{"updates/updates.htm",
                     "<ul><li><a href=\"b.htm\">b</a> 1999/01/01"
                     "<li><a href=\"only.htm\">o</a> 1999/01/01"
                     "<li><a href=\"gone.htm\">g</a> 1999/01/01</ul>"},
                    {"updates/b.htm", "b of a"},
                    {"updates/only.htm", "only in a"}});
    // The length 12 covers six characters, the NUL and five more. A plain literal would end at the
    // NUL and could not show that extraction keeps binary content.
    component("b", {{"updates/updates.htm", "<ul><li><a href=\"b.htm\">b</a> 1999/02/01</ul>"},
                    {"updates/b.htm", std::string("b of b\0bytes", 12)}});
    // c has a page without a list, d no page at all; neither keeps the step from finishing.
    component("c", {{"updates/updates.htm", "<p>nothing listed</p>"}});
    component("d", {});
    putText("rw/up.htm", "there before");
    chmod(path("rw/up.htm").c_str(), 0640);
    std::string out = run(*unit);
    EXPECT_EQ(out.find("No valid entries found in the updates file for component c.\n") != std::string::npos, true)
        << out;
    EXPECT_EQ(text("rw/b.htm"), std::string("b of b\0bytes", 12));
    EXPECT_EQ(text("rw/only.htm"), "only in a");
    EXPECT_FALSE(exists("rw/gone.htm"));  // not in its archive: skipped
    // Each name is followed by a blank, in the order of the table's rows; gone.htm was not written
    // and so is not listed.
    EXPECT_EQ(unit->generatedFiles, "b.htm only.htm ");
    // The copies of the pages were files of their own beside "up.htm", which
    // is never written nor followed; none stays.
    EXPECT_EQ(text("rw/up.htm"), "there before");
    std::vector<std::string> left;
    // The archives lie in the same directory and are left out. The iterator's order is
    // unspecified, hence the sort before the comparison.
    for (auto& e : std::filesystem::directory_iterator(path("rw")))
        if (e.path().extension() != ".zip") left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"b.htm", "only.htm", "up.htm"}));
}

TEST_F(InstallUpdates, NamesThatDifferOnlyInCaseAreOneFile) {
    // The later date is in a here but in b in the test above, so together they show that the date
    // decides, not the component's place.
    component(
        "a", {{"updates/updates.htm", "<ul><li><a href=\"b.htm\">b</a> 1999/02/01</ul>"}, {"updates/b.htm", "newest"}});
    component("b",
              {{"updates/updates.htm", "<ul><li><a href=\"B.HTM\">b</a> 1999/01/01</ul>"}, {"updates/B.HTM", "older"}});
    run(*unit);
    EXPECT_EQ(text("rw/b.htm"), "newest");
    EXPECT_EQ(unit->generatedFiles, "b.htm ");
    EXPECT_FALSE(exists("rw/B.HTM"));
}

TEST_F(InstallUpdates, NoComponentsNoUpdates) {
    // Without loaded components the step fails, whereas a loaded component that has no updates
    // page lets it finish with no files.
    InstallUnit empty("prod", path("rw").c_str(), "", 0, nullptr, "");
    EXPECT_EQ(empty.installUpdates(), kStepFailed);
    component("a", {});
    run(*unit);
    EXPECT_EQ(unit->generatedFiles, "");
}

TEST_F(InstallUpdates, AShortWriteDeletesTheFileAndRaises) {
    component("a", {{"updates/updates.htm", "<ul><li><a href=\"new.htm\">n</a></ul>"}, {"updates/new.htm", "12345"}});
    platform::fault::shortWrite("new.htm", 1, 2);
    // Loaded outside the try block, so an exception raised here is not taken for the expected one.
    EXPECT_EQ(unit->loadComponents(), kStepDone);
    std::string where = path("rw") + "\\new.htm";
    try {
        captured([&] { unit->installUpdates(); });
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), where);
    }
    EXPECT_FALSE(exists("rw/new.htm"));
}

}  // namespace
