// The navigation of a real documentation set: Valgrind's user manual as the
// Debian package "valgrind" installs it (DocBook HTML). docbook_nav.py turns
// its table of contents into "control/nav.htm" of a component archive that
// also holds the manual's pages; the import must give one entry per entry
// of the contents, nested as they nest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "configtool/component/ComponentInfo.h"
#include "tests/support/NavigationTestSupport.h"
#include "tests/support/RunProgram.h"

namespace {

// Goes unquoted into the shell commands below, so it must hold no spaces or shell characters.
const char kManual[] = "/usr/share/doc/valgrind/html";

// One record as nodedump prints it.
struct Entry {
    // The fields book, parent, child and next hold ids of other records, so the nesting can be
    // checked by comparing them with the id of the entry expected there.
    unsigned id = 0, level = 0, book = 0, parent = 0, child = 0, next = 0, comp = 0;
    std::string file, title, aux;
};

// Finds the name with a space on each side and takes what follows: in "7 level 2 book 1" the name
// "level" gives "2". A quoted value runs to the closing quote, with a backslash standing for the
// character after it. A name that isn't there gives an empty string.
std::string field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + " ");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    // For the last value on a line find gives npos; substr then stops at the end of the line.
    if (line[at] != '"') return line.substr(at, line.find(' ', at) - at);
    std::string value;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) value += line[i] == '\\' ? line[++i] : line[i];
    return value;
}

class RealDocumentation : public navtest::NavigationTest {
protected:
    // The records of a navigation database, by title.
    std::map<std::string, Entry> records(const std::string& file, unsigned* root, int* count) {
        std::istringstream in(testsupport::runProgram(NODEDUMP_PROGRAM, {"--nav", file}).out);
        std::map<std::string, Entry> byTitle;
        std::string line;
        *count = 0;
        while (std::getline(in, line)) {
            if (line.rfind("root ", 0) == 0) *root = std::stoul(line.substr(5));
            // Records are the lines that start with a digit, their id; the rest are skipped.
            if (line.empty() || line[0] < '0' || line[0] > '9') continue;
            Entry e;
            e.id = std::stoul(line);
            // stoul throws on an empty string, so a record without one of these numbers ends the
            // test, while a missing file, title or aux just stays empty.
            e.level = std::stoul(field(line, "level"));
            e.book = std::stoul(field(line, "book"));
            e.parent = std::stoul(field(line, "parent"));
            e.child = std::stoul(field(line, "child"));
            e.next = std::stoul(field(line, "next"));
            e.comp = std::stoul(field(line, "comp"));
            e.file = field(line, "file");
            e.title = field(line, "title");
            e.aux = field(line, "aux");
            byTitle[e.title] = e;
            // Counted apart from the map, where a repeated title replaces the earlier entry and
            // the size would come out too small.
            ++*count;
        }
        return byTitle;
    }
};

TEST_F(RealDocumentation, ValgrindManualContents) {
    ASSERT_EQ(std::system((std::string("test -f ") + kManual + "/manual.html").c_str()), 0)
        << kManual << "/manual.html is missing: install the package valgrind (scripts/deps.sh lists it)";
    const char* source = std::getenv("KOH_SOURCE");
    ASSERT_NE(source, nullptr);

    // The component: the manual's pages and the navigation page made from
    // its contents.
    std::string tree = path("tree");
    std::string copy = "mkdir -p '" + tree + "/control' && cp " + kManual + "/manual*.html '" + tree + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    std::string script = std::string(source) + "/tests/navigation/docbook_nav.py";
    std::string manual = std::string(kManual) + "/manual.html";
    std::string printed =
        testsupport::runProgram("/usr/bin/env", {"python3", script, manual, tree + "/control/nav.htm", "vgman"}).out;
    // Output that doesn't start with a number gives 0, so a failed script stops at the next check.
    int expected = std::atoi(printed.c_str());
    ASSERT_GT(expected, 100) << printed;  // the manual has some two hundred entries
    // Zipped from inside the tree, so that the member names start at its top, as in
    // "control/nav.htm".
    ASSERT_EQ(std::system(("cd '" + tree + "' && zip -0 -X -D -q -r '" + path("valgrind.zip") + "' .").c_str()), 0);

    ComponentInfo component;
    ASSERT_TRUE(component.openZip(run.publication, "valgrind.zip", dir.c_str(), ""));
    bool result = false;
    std::string out = captured(
        [&] { result = component.importNavigation(run.publication, 0, (dir + "\\vgdoc.toc").c_str(), false); });
    ASSERT_TRUE(result);
    // One dot for each 50 entries begun: 200 entries give 4 dots, 201 give 5.
    std::string dots((expected + 49) / 50, '.');
    EXPECT_EQ(out, "Importing navigation entries for component valgrind" + dots + "\nImported " +
                       std::to_string(expected) + " entries\n");
    EXPECT_EQ(component.title, "Valgrind User Manual");
    // The name handed to docbook_nav.py above.
    EXPECT_EQ(component.indexName, "vgman");

    unsigned root = 0;
    int count = 0;
    std::map<std::string, Entry> r = records(path("vgdoc.toc"), &root, &count);
    EXPECT_EQ(count, expected);
    // These checks come before the lookups with [], which would quietly add an empty entry for a
    // missing title.
    ASSERT_TRUE(r.count("1. Introduction"));
    ASSERT_TRUE(r.count("1.1. An Overview of Valgrind"));
    ASSERT_TRUE(r.count("2. Using and understanding the Valgrind core"));
    ASSERT_TRUE(r.count("2.7. Core Command-line Options"));
    ASSERT_TRUE(r.count("2.7.1. Tool-selection Option"));

    const Entry& intro = r["1. Introduction"];
    EXPECT_EQ(root, intro.id);
    EXPECT_EQ(intro.id, 1u);
    EXPECT_EQ(intro.level, 1u);
    EXPECT_EQ(intro.file, "manual-intro.html");
    EXPECT_EQ(intro.aux, "-");
    EXPECT_EQ(intro.comp, 1u);
    // The next entry on the same level, past the sections nested under the first chapter.
    EXPECT_EQ(intro.next, r["2. Using and understanding the Valgrind core"].id);

    const Entry& overview = r["1.1. An Overview of Valgrind"];
    EXPECT_EQ(overview.level, 2u);
    EXPECT_EQ(overview.parent, intro.id);
    EXPECT_EQ(intro.child, overview.id);
    EXPECT_EQ(overview.book, intro.id);
    EXPECT_EQ(overview.file, "manual-intro.html");
    EXPECT_EQ(overview.aux, "manual-intro.overview");

    // On the third level parent and book differ: the parent is section 2.7, the book is still the
    // chapter at the top.
    const Entry& tool = r["2.7.1. Tool-selection Option"];
    EXPECT_EQ(tool.level, 3u);
    EXPECT_EQ(tool.parent, r["2.7. Core Command-line Options"].id);
    EXPECT_EQ(tool.book, r["2. Using and understanding the Valgrind core"].id);
    EXPECT_EQ(tool.aux, "manual-core.toolopts");

    // The product's database is the component's, copied.
    EXPECT_EQ(get("vgdoc.toc"), get("valgrind.toc"));
}

}  // namespace
