/*
 * Compares the markup of plain and component rows with the expected HTML, and checks how the row
 * list grows and starts again. The fixture sends the response to a temporary file, and written()
 * reads it back. Tests set the renderer's column values themselves before adding rows, since rows
 * take some of them over when they are made.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Response.h"
#include "helpcgi/TocRows.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"

namespace {

// Collects what the rows write.
class TocRowsTest : public ::testing::Test {
protected:
    // The run is shared state, so it is reset before its labels are set. mkstemp() serves to
    // reserve a unique name; its descriptor is closed at once because FileStream opens the path
    // itself.
    void SetUp() override {
        resetCgiRun();
        CgiRun& run = cgiRun();
        run.labelExpand = "Expand";
        run.labelContract = "Contract";
        run.labelDocument = "Document";
        run.labelCurrentDocument = "Current document";
        char name[] = "/tmp/kohrowsXXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        out = std::make_unique<FileStream>(diskFiles(), path.c_str(), "wb", -1);
        setResponseStream(out.get());
    }
    void TearDown() override {
        // The response must let go of the stream before the stream is destroyed, or it would keep
        // a dangling pointer.
        setResponseStream(nullptr);
        out.reset();
        std::remove(path.c_str());
        resetCgiRun();
    }
    std::string written() {
        // The order matters: the response hands its bytes to the stream first, then the stream
        // hands them to the file that is read here.
        flushResponse();
        out->flush();
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path;
    std::unique_ptr<FileStream> out;
};

TEST_F(TocRowsTest, PlainRowsWithAnchors) {
    CgiTocRenderer r(cgiRun(), CgiTocRenderer::kPlainRows);
    r.baseLevel = 1;
    r.levelOffset = 1;
    r.width = 2;
    // Levels 1, 2 and 1 plus the offset 1 are lowered to 1, 2 and 1 when written. That gives 0, 1
    // and 0 blank cells and title spans of 2, 1 and 2. The first row holds its own anchor 3 and
    // the next row's anchor 7.
    r.addTocRow(kRowCollapsed, 3, 0, 1, "Book", nullptr, kLinkNone, 1, false);
    r.addTocRow(kRowCurrentDocument, 7, 3, 2, "Page", "p.htm#s", kLinkContent, 2, false);
    r.addTocRow(kRowExpanded, 9, 0, 1, "Open", "o.htm", kLinkTop, 1, false);
    r.writeRows();
    EXPECT_EQ(written(),
              "<tr>\n   \n   <td valign=\"top\" colspan=1><a name=\"7\"></a>\n      <a href=\"../3/0#3\">\n"
              "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
              "<td valign=\"top\" colspan=2><font size=2><a name=\"3\"></a>Book</td></tr>\n"
              "<tr>\n   <td>&nbsp;</td>\n   <td valign=\"top\" colspan=1><a name=\"9\"></a>\n"
              "<img border=0 src=\"../../Extract/0/main/images/ngseldoc.gif\" alt=\"Current document\"></td>\n"
              "<td valign=\"top\" colspan=1><font size=2><strong>\n<a target=\"content\" "
              "href=\"../../Extract/0/p.htm#s\">Page</a></strong></td></tr>\n"
              "<tr>\n   \n   <td valign=\"top\" colspan=1>\n      <a href=\"../0/0#9\">\n"
              "<img border=0 src=\"../../Extract/0/main/images/ngcdwnar.gif\" alt=\"Contract\"></a></td>\n"
              "<td valign=\"top\" colspan=2><font size=2>\n<a target=\"_top\" href=\"../../Extract/0/o.htm\">Open</a>"
              "</td></tr>\n");
}

TEST_F(TocRowsTest, ComponentRows) {
    CgiTocRenderer r(cgiRun(), CgiTocRenderer::kComponentRows);
    r.componentView = true;
    r.width = 4;
    r.currentComponentId = 12;
    r.addTocRow(kRowDocument, 0, 0, 4, "comp", nullptr, kLinkNone, 2, false);
    // The row was added as a document with id 0 and becomes component 12, so its arrow link is
    // "../12/0#c12" and its own anchor is "c12".
    r.makeComponentRow(0, kRowCollapsed, 12, false);
    // Level 3 is written as 2, deep enough to keep its document link, while the component row
    // above is written at level 1 and has none.
    r.addTocRow(kRowDocument, 5, 1, 4, "Entry", "comp/e.htm", kLinkContent, 3, false);
    r.writeRows();
    EXPECT_EQ(written(),
              "<tr>\n   \n   <td valign=\"top\" colspan=1>\n<a name=\"5\"></a>\n      <a href=\"../12/0#c12\">\n"
              "<img border=0 src=\"../../Extract/0/main/images/ngcacrar.gif\" alt=\"Expand\"></a></td>\n"
              "<td valign=\"top\" colspan=4><font size=2>\n<a name=\"c12\"></a>comp</td></tr>\n"
              "<tr>\n   <td>&nbsp;</td>\n   <td valign=\"top\" colspan=1>\n"
              "<img border=0 src=\"../../Extract/0/main/images/ngdoc.gif\" alt=\"Document\"></td>\n"
              "<td valign=\"top\" colspan=3><font size=2>\n<a target=\"content\" "
              "href=\"../../ExtractC/0/comp/e.htm\">Entry</a></td></tr>\n");
}

// A link is written as the navigation page wrote it, with its quotes
// escaped, so it cannot end the attribute; labels are escaped whole.
TEST_F(TocRowsTest, LinksAndLabelsStayInTheirAttributes) {
    cgiRun().labelDocument = "Doc \"1\"";
    CgiTocRenderer r(cgiRun(), CgiTocRenderer::kPlainRows);
    r.baseLevel = 1;
    r.levelOffset = 1;
    r.width = 1;
    // The quotes inside this target would end the href early if they were written as they are.
    r.addTocRow(kRowDocument, 3, 0, 1, "Quoted", "a.htm\" onmouseover=\"alert(1)#s\"1", kLinkContent, 1, false);
    // The target already holds an escaped ampersand, which must come out as "&amp;" and not be
    // escaped a second time.
    r.addTocRow(kRowDocument, 4, 0, 1, "Amp", "b.htm?x=1&amp;y=2", kLinkTop, 1, false);
    r.writeRows();
    std::string out = written();
    EXPECT_NE(out.find("alt=\"Doc &quot;1&quot;\""), std::string::npos) << out;
    EXPECT_NE(out.find("href=\"../../Extract/0/a.htm&quot; onmouseover=&quot;alert(1)#s&quot;1\">Quoted</a>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("href=\"../../Extract/0/b.htm?x=1&amp;y=2\">Amp</a>"), std::string::npos) << out;
    EXPECT_EQ(out.find("\" onmouseover"), std::string::npos) << out;
}

TEST_F(TocRowsTest, ListGrowsByBlocks) {
    CgiTocRenderer r(cgiRun(), CgiTocRenderer::kPlainRows);
    // One row more than a block holds, so a second block is needed and the capacity becomes 2 x
    // 256 = 512.
    for (uint32_t i = 1; i <= 257; ++i) r.addTocRow(kRowDocument, i, 0, 1, "t", nullptr, kLinkNone, 1, false);
    EXPECT_EQ(r.capacity(), 512u);
    EXPECT_EQ(r.rowCount(), 257);
    EXPECT_EQ(r.row(0).recordId, 1u);
    EXPECT_EQ(r.row(0).anchorId, 2u);
    // Row 255 is the last of the first block and row 256 the first of the second, so this anchor
    // was set across the block border.
    EXPECT_EQ(r.row(255).anchorId, 257u);
    EXPECT_EQ(r.row(256).recordId, 257u);
    EXPECT_EQ(r.row(256).anchorId, 0u);
}

// Written rows are gone; the next rows start a new list of component rows
// with their own fields.
TEST_F(TocRowsTest, AWrittenListStartsAgain) {
    CgiTocRenderer r(cgiRun(), CgiTocRenderer::kComponentRows);
    r.width = 1;
    // 300 rows fill one block and part of another, so both must be freed by the write.
    for (uint32_t i = 1; i <= 300; ++i) r.addTocRow(kRowDocument, i, 0, 1, "first", "a.htm", kLinkContent, 1, true);
    r.writeRows();
    EXPECT_EQ(r.rowCount(), 0);
    EXPECT_EQ(r.capacity(), 0u);
    // The number is taken over when a row is added, so it has to be set before the next call.
    r.currentComponentId = 7;
    r.addTocRow(kRowCollapsed, 41, 0, 1, "second", "b.htm", kLinkContent, 1, false);
    EXPECT_EQ(r.capacity(), 256u);
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.row(0).title, "second");
    EXPECT_EQ(r.row(0).anchorId, 0u);
    EXPECT_EQ(static_cast<CompTocRow&>(r.row(0)).componentNumber, 7u);
    r.writeRows();
    std::string out = written();
    // The search starts at the second list's title: an old row written again after it would be
    // found.
    EXPECT_EQ(out.find("first", out.find("second")), std::string::npos) << out;
    // An entry of a component links by component 7 and record 41.
    EXPECT_NE(out.find("<a href=\"../7/41#41\">"), std::string::npos) << out;
}

}  // namespace
