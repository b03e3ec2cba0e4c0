// Opening component archives and extracting their control members.
#include <filesystem>
#include <string>
#include <vector>

#include "configtool/component/ComponentInfo.h"
#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/IOException.h"
#include "platform/fault.h"
#include "tests/support/NavigationTestSupport.h"

using navtest::NavigationTest;

namespace {

// The length is given because a plain C string would end at the embedded zero byte: 6 for the tag,
// 2 for the line end, 1 zero, 6 letters and 1 byte 0xff make 16.
const std::string kBinary("<html>\r\n\0binary\xff", 16);
const char kPage[] = "<html><body><ul><li><a href=\"a.htm\">A</a></ul></body></html>\n";

// Gives each test an empty writable directory "rw" and an empty read-only directory "ro". Archives
// are made with a slash in their path while openZip joins with a backslash, and both must reach
// the same file.
class OpenZip : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        ASSERT_EQ(std::system(("mkdir '" + path("rw") + "' '" + path("ro") + "'").c_str()), 0);
    }
    RString rw() const { return path("rw").c_str(); }
    RString ro() const { return path("ro").c_str(); }
};

// The ending is cut after lowering the case, with positions counted from 1: "guide.zip" has 9
// characters, substring(6) is ".zip", and substring(1, 5) leaves "guide". For ".zip" the cut keeps
// 0 characters, which gives the empty name of the last case.
TEST_F(OpenZip, NamesTheComponentAfterItsFile) {
    struct Case {
        const char* file;
        bool result;
        const char* name;
        const char* printed;
    } cases[] = {
        {"Guide.ZIP", true, "guide", ""},
        {"guide", true, "guide", ""},
        {"Ref2.zip", true, "ref2", ""},
        {"my-guide.zip", false, "my-guide",
         "An invalid component name \"my-guide\" was specified for zip file my-guide.zip. \n"
         "Component names must be alphanumeric.\n"},
        // Nothing is left of the name: refused like a bad one.
        {".zip", false, "",
         "An invalid component name \"\" was specified for zip file .zip. \nComponent names must be alphanumeric.\n"},
    };
    for (const Case& c : cases) {
        makeArchive(std::string("rw/") + c.file, {{"control/nav.htm", kPage}});
        ComponentInfo info;
        // Starts as the opposite of the expected value, so a call that never assigns it fails the
        // check.
        bool result = !c.result;
        std::string out = captured([&] { result = info.openZip(run.publication, c.file, rw(), ro()); });
        EXPECT_EQ(result, c.result) << c.file;
        EXPECT_EQ(info.name, c.name) << c.file;
        EXPECT_EQ(out, c.printed) << c.file;
        ASSERT_NE(info.zip(), nullptr) << c.file;  // kept even when the name is refused
        // openZip sets workingDirectory as its last step, after the name check, so a refused
        // archive leaves it empty.
        EXPECT_EQ(info.workingDirectory, c.result ? rw() : RString()) << c.file;
    }
}

// With a copy in both directories the writable one is taken and the read-only one is not
// consulted; the second lookup happens only when the first finds no archive.
TEST_F(OpenZip, WritableDirectoryFirstThenReadOnly) {
    makeArchive("rw/both.zip", {{"control/nav.htm", kPage}});
    makeArchive("ro/both.zip", {{"control/nav.htm", kPage}});
    makeArchive("ro/only.zip", {{"control/nav.htm", kPage}});

    ComponentInfo both;
    ASSERT_TRUE(both.openZip(run.publication, "both.zip", rw(), ro()));
    EXPECT_EQ(both.directory, rw());
    EXPECT_FALSE(both.inReadOnlyDirectory);
    EXPECT_EQ(std::string(both.zip()->path()), path("rw") + "\\both.zip");

    ComponentInfo only;
    ASSERT_TRUE(only.openZip(run.publication, "only.zip", rw(), ro()));
    EXPECT_EQ(only.directory, ro());
    EXPECT_TRUE(only.inReadOnlyDirectory);
    EXPECT_EQ(only.workingDirectory, rw());  // files are still written there
}

// Covers an archive in neither directory, one whose nav.htm is at the top level instead of under
// "control/", and 100 bytes that are no archive. In each case openZip returns before setZip, which
// is why the record has no reader, unlike after a refused name.
TEST_F(OpenZip, RefusesSilentlyWhatIsNoComponent) {
    makeArchive("rw/nopage.zip", {{"control/helpcfg.htm", "<html></html>"}, {"nav.htm", kPage}});
    put("rw/broken.zip", nodetest::Bytes(100, 'x'));
    for (const char* file : {"missing.zip", "nopage.zip", "broken.zip"}) {
        ComponentInfo info;
        bool result = true;
        EXPECT_EQ(captured([&] { result = info.openZip(run.publication, file, rw(), ro()); }), "") << file;
        EXPECT_FALSE(result) << file;
        EXPECT_EQ(info.zip(), nullptr) << file;
    }
    // Without a read-only directory only the writable one is looked at.
    makeArchive("ro/elsewhere.zip", {{"control/nav.htm", kPage}});
    // The archive does exist in "ro"; the empty directory text makes openZip return before it
    // builds a second path, which would otherwise start at the root.
    ComponentInfo info;
    EXPECT_FALSE(info.openZip(run.publication, "elsewhere.zip", rw(), ""));
}

// Opens an archive that holds helpcfg.htm twice, under "control/" and at the top level, with
// different contents, so that taking the wrong member shows in the extracted text.
class ExtractControlMember : public OpenZip {
protected:
    void SetUp() override {
        OpenZip::SetUp();
        makeArchive("rw/comp.zip",
                    {{"control/nav.htm", kPage}, {"control/helpcfg.htm", kBinary}, {"helpcfg.htm", "top level"}});
        ASSERT_TRUE(info.openZip(run.publication, "comp.zip", rw(), ro()));
    }
    ComponentInfo info;
};

// The zero byte, the line end and the 0xff must come through unchanged. The created file is looked
// up under the backslash path that extractControlMember built.
TEST_F(ExtractControlMember, WritesTheMemberByteForByte) {
    EXPECT_TRUE(info.extractControlMember(run.publication, "helpcfg.htm"));
    EXPECT_EQ(text("rw/helpcfg.htm"), kBinary);
    EXPECT_TRUE(run.publication.createdFiles().contains((path("rw") + "\\helpcfg.htm").c_str()));
}

// The member is loaded before the target path is even formed, so a missing one leaves neither a
// file nor a back-out record.
TEST_F(ExtractControlMember, MissingMemberWritesNothing) {
    EXPECT_EQ(captured([&] { EXPECT_FALSE(info.extractControlMember(run.publication, "hgssrch.htm")); }), "");
    EXPECT_FALSE(exists("rw/hgssrch.htm"));
    EXPECT_EQ(run.publication.createdFiles().count(), 0);
}

// The message comes from extractControlMember, which catches the IOException, reports the path and
// throws it again; the test therefore checks both the printed text and the exception's name.
TEST_F(ExtractControlMember, ShortWriteDeletesTheFileAndReports) {
    putText("rw/helpcfg.htm", "from before the run");
    platform::fault::shortWrite("helpcfg.htm", 1, 3);
    std::string where = path("rw") + "\\helpcfg.htm";
    std::string out = captured([&] {
        try {
            info.extractControlMember(run.publication, "helpcfg.htm");
            ADD_FAILURE() << "no IOException";
        } catch (const IOException& e) {
            EXPECT_EQ(std::string(e.name()), where);
        }
    });
    EXPECT_EQ(out, "\nInsufficient disk space or unwritable directory while trying to write:\n " + where +
                       ". \nFree some space and try again.\n");
    // The file that was there stays as it was, also through the back-out.
    EXPECT_EQ(text("rw/helpcfg.htm"), "from before the run");
    // Backing out a file normally undoes what the run created; here the run never replaced the
    // file, so the earlier contents must survive this call too.
    run.publication.backOutFile(where.c_str());
    EXPECT_EQ(text("rw/helpcfg.htm"), "from before the run");
}

}  // namespace

namespace {

const std::string kHead = "<html><head><title>Nav</title>";
// The heading has a tag inside it; the import must give the title "Component Guide" without the
// tag.
const std::string kBody = "</head><body>\n<h1>Component <b>Guide</b></h1>\n";
const std::string kTail = "</body></html>\n";
const std::string kOneEntry = "<ul><li><a href=\"intro.htm\">Introduction</a></ul>\n";

// Builds a component around a navigation page and imports it through the overload that takes the
// product database's path. That overload writes the product database only when the import returns
// true, which the failure tests rely on when they expect "product.toc" to be unchanged.
class ImportNavigation : public OpenZip {
protected:
    // Opens rw/comp.zip made with a nav.htm of the body and the other members.
    void component(const std::string& body, const std::string& meta = "", navtest::Members more = {}) {
        // Set after the other members are passed in, so the generated page replaces any entry of
        // the same name.
        more["control/nav.htm"] = kHead + meta + kBody + body + kTail;
        makeArchive("rw/comp.zip", more);
        // Opening again hands the same record a new reader, so a test may call this repeatedly;
        // title and indexName keep their values until the next import sets them.
        ASSERT_TRUE(info.openZip(run.publication, "comp.zip", rw(), ro()));
    }
    bool importAt(int position, bool reuse = false) {
        bool result = false;
        // Each call overwrites out, so it holds the printed text of the latest import only.
        out = captured([&] { result = info.importNavigation(run.publication, position, product(), reuse); });
        return result;
    }
    RString product() const { return (path("rw") + "\\product.toc").c_str(); }
    std::string rwPath(const char* file) const { return path("rw") + "\\" + file; }
    // The copies of the page: files of their own, "comp.tim" and six characters.
    std::vector<std::string> pageCopies() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(path("rw"))) {
            std::string name = e.path().filename().string();
            // "comp.tim" is 8 characters and the added part 6, hence 14; a file named just
            // "comp.tim" does not count.
            if (name.rfind("comp.tim", 0) == 0 && name.size() == 14) found.push_back(name);
        }
        return found;
    }
    bool recorded(const std::string& file) const {
        return run.publication.createdFiles().contains(rwPath(file.c_str()).c_str());
    }

    ComponentInfo info;
    std::string out;
};

// At position 0 the product database is replaced, not merged, so the text of the earlier run must
// disappear and both databases must be equal byte for byte.
TEST_F(ImportNavigation, FirstComponentReplacesTheProductDatabase) {
    component(kOneEntry, "<meta name=\"IndexName\" content=\"Docs\">");
    putText("rw/product.toc", "entries of an earlier run");
    EXPECT_TRUE(importAt(0));
    EXPECT_EQ(out, "Importing navigation entries for component comp.\nImported 1 entries\n");
    nodetest::Bytes toc = get("rw/comp.toc");
    // An empty database is 1028 bytes in the tests below; this one, with its single entry, is 64
    // bytes longer.
    EXPECT_EQ(toc.size(), 1092u);
    // Entries are marked with position + 1, so the component at position 0 gives 1.
    EXPECT_EQ(nodetest::stored(nodetest::kNav, toc, 1).comp, 1u);
    EXPECT_EQ(get("rw/product.toc"), toc);
    EXPECT_TRUE(pageCopies().empty());
    EXPECT_EQ(info.title, "Component Guide");
    EXPECT_EQ(info.indexName, "docs");
    for (const char* f : {"comp.toc", "product.toc"}) EXPECT_TRUE(recorded(f)) << f;
    // The page's copy was recorded under its own name.
    int copies = 0;
    // Counts by prefix, since the six characters at the end of the copy's name are not known here.
    // The record stays although the copy itself has been removed.
    for (int i = 0; i < run.publication.createdFiles().count(); ++i)
        copies += std::string(run.publication.createdFiles().item(i)).rfind(rwPath("comp.tim"), 0) == 0;
    EXPECT_EQ(copies, 1);
}

// The product starts with "Introduction" from a page, and the component brings the same entry with
// its file name in capitals plus a child. The merge must keep one "Introduction" and hang "More"
// below it.
TEST_F(ImportNavigation, LaterComponentIsMerged) {
    putText("rw/page.htm", "<html><head><title>P</title></head><body>" + kOneEntry + kTail);
    captured([&] { mergeNavigation(run.publication, product(), (path("rw") + "/page.htm").c_str()); });
    component("<ol><li><a href=\"INTRO.htm\">Introduction</a><ul><li><a href=more.htm>More</a></ul></ol>\n");
    EXPECT_TRUE(importAt(1));
    EXPECT_EQ(out, "Importing navigation entries for component comp.\nImported 2 entries\nMerging " +
                       rwPath("comp.toc") + " to " + rwPath("product.toc") + "\n");
    nodetest::Bytes f = get("rw/product.toc");
    EXPECT_EQ(nodetest::treeOf(nodetest::kNav, f), "Introduction[More]");
    EXPECT_EQ(nodetest::stored(nodetest::kNav, f, 1).comp, 0u);  // from the page on disk
    // The existing entry keeps its mark 0, while the added child carries the component's own:
    // position 1 + 1 = 2.
    EXPECT_EQ(nodetest::stored(nodetest::kNav, f, nodetest::stored(nodetest::kNav, f, 1).child).comp, 2u);
}

// A bad index name costs only the name: the import still succeeds with a warning. "documents1" has
// 10 characters; "two words" has 9 and a space, so it fails on both counts. The whole text is
// checked before indexNameOf would cut it down to its first word.
TEST_F(ImportNavigation, IndexNameMustBeShortAndAlphanumeric) {
    struct Case {
        const char* content;
        const char* printed;
        const char* indexName;
    } cases[] = {
        {"docs", "", "docs"},
        {"documents1",
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name DOCUMENTS1 is ignored.\n",
         ""},
        {"two words",
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name TWO WORDS is ignored.\n",
         ""},
    };
    for (const Case& c : cases) {
        component(kOneEntry, std::string("<meta name=indexname content=\"") + c.content + "\">");
        EXPECT_TRUE(importAt(0));
        EXPECT_EQ(out,
                  "Importing navigation entries for component comp.\nImported 1 entries\n" + std::string(c.printed));
        // The record is reused from case to case, so the empty results also show that "docs" from
        // the first case is cleared.
        EXPECT_EQ(info.indexName, c.indexName);
    }
}

// When the page yields no entries, the archive's "control/nav.toc" is written over the database
// the import just made. This happens before the product is replaced, so the product receives the
// prebuilt bytes as well.
TEST_F(ImportNavigation, PageWithoutEntriesFallsBackOnThePrebuiltDatabase) {
    const std::string prebuilt = "prebuilt database bytes\0\1\2";
    component("<p>no list</p>", "", {{"control/nav.toc", prebuilt}});
    EXPECT_TRUE(importAt(0));
    EXPECT_EQ(text("rw/comp.toc"), prebuilt);
    EXPECT_EQ(text("rw/product.toc"), prebuilt);

    // Now the archive has no prebuilt database, so the empty one from the import stays: 1028 zero
    // bytes, copied to the product.
    component("<p>no list</p>");
    EXPECT_TRUE(importAt(0));
    EXPECT_EQ(get("rw/comp.toc"), nodetest::Bytes(1028, 0));
    EXPECT_EQ(get("rw/product.toc"), nodetest::Bytes(1028, 0));
}

// The page includes itself. importNavigation returns before it touches the product, and the page's
// copy is removed before the result is examined, so no copy is left on this path either.
TEST_F(ImportNavigation, RecursiveIncludeIgnoresTheComponent) {
    putText("rw/product.toc", "kept");
    component("<ul><li>!control/nav.htm Again</ul>");
    EXPECT_FALSE(importAt(0));
    EXPECT_EQ(out,
              "Importing navigation entries for component comp\n"
              "A navigation file recursively imbeds itself in component comp.\nThe component is ignored.\n");
    EXPECT_TRUE(pageCopies().empty());
    EXPECT_FALSE(exists("rw/comp.toc"));
    EXPECT_EQ(text("rw/product.toc"), "kept");
}

// The second end tag has no list left to close, which abandons the conversion. Unlike the
// recursive include, this leaves an empty component database behind, but the product is still not
// written.
TEST_F(ImportNavigation, AbandonedConversionIgnoresTheComponent) {
    putText("rw/product.toc", "kept");
    component("<ul><li>A</ul></ul>");
    EXPECT_FALSE(importAt(0));
    EXPECT_EQ(out, "Importing navigation entries for component comp.\n\nToo many end list tags found, abandoning " +
                       rwPath("comp.toc") + ".\n");
    EXPECT_EQ(get("rw/comp.toc"), nodetest::Bytes(1028, 0));
    EXPECT_EQ(text("rw/product.toc"), "kept");
}

// importNavigation does not catch the IOException as extractControlMember does, so the caller gets
// the exception and no disk space message is printed here. The page has no entries, so that the
// prebuilt member is written to "comp.toc" as well.
TEST_F(ImportNavigation, ShortWritesOfItsCopiesRaiseWithoutAMessage) {
    for (const char* file : {"comp.tim", "comp.toc"}) {
        component("<p>no list</p>", "", {{"control/nav.toc", std::string(2000, 'x')}});
        // Drops the fault of the previous round, so that only the file of this round is hit.
        platform::fault::clear();
        // The ".toc" file is written first as a database (through its new
        // version "comp.toc.kohnew"), then from the member.
        platform::fault::shortWrite(file, 1, 10);
        std::string where = rwPath(file);
        std::string printed = captured([&] {
            try {
                info.importNavigation(run.publication, 0, product(), false);
                ADD_FAILURE() << "no IOException for " << file;
            } catch (const IOException& e) {
                // The page's copy is named by its own name, "comp.tim" and six characters.
                EXPECT_EQ(std::string(e.name()).rfind(where, 0), 0u) << e.name();
            }
        });
        EXPECT_EQ(printed.find("Insufficient disk space"), std::string::npos) << file;
        // The page's copy goes; the database keeps what was written in full
        // before the short write (the empty database of the import).
        if (std::string(file) == "comp.tim") EXPECT_FALSE(exists(std::string("rw/") + file));
        else EXPECT_EQ(get("rw/comp.toc"), nodetest::Bytes(1028, 0));
        EXPECT_TRUE(pageCopies().empty()) << file;  // short, or read and done with
    }
}

// With reuse the page is neither copied nor converted: nothing is printed, no copy appears, and
// the "Not read" entry must not turn up. The "comp.toc" already on disk goes to the product as it
// is.
TEST_F(ImportNavigation, ReuseTakesTheEarlierDatabase) {
    component("<ul><li>Not read</ul>");
    nodetest::HandFile earlier(nodetest::kNav);
    earlier.add({0, 0, 0, 0, 0, 0, 0, 1, 1, nullptr, "Earlier"});
    earlier.root(1);
    put("rw/comp.toc", earlier.bytes);
    EXPECT_TRUE(importAt(0, true));
    EXPECT_EQ(out, "");
    EXPECT_EQ(get("rw/product.toc"), earlier.bytes);
    EXPECT_TRUE(pageCopies().empty());
}

// "sub.htm" is found as "control/sub.htm" and "top.htm" at the top level of the archive. The path
// to the local file names no member, so its entry stays without children, and the local "sub.htm"
// must not be used in place of the member.
TEST_F(ImportNavigation, IncludesReadMembersOfTheArchiveOnly) {
    // A local file of the same name as a member, and one that is no member.
    putText("sub.htm", "<html><body><ul><li>Local copy</ul></body></html>");
    putText("local.htm", "<html><body><ul><li>Local file</ul></body></html>");
    component("<ul><li>!sub.htm(s) Sub<li>!top.htm Top<li>!" + path("local.htm") + " Local</ul>", "",
              {{"control/sub.htm", "<html><body><ul><li><a href=a.htm>A</a></ul></body></html>"},
               {"top.htm", "<html><body><ul><li>T</ul></body></html>"}});
    EXPECT_TRUE(importAt(0));
    nodetest::Bytes f = get("rw/comp.toc");
    EXPECT_EQ(nodetest::treeOf(nodetest::kNav, f), "Sub[A] Top[T] Local");
    // The "(s)" after the included name is put before the links of that page, so "a.htm" becomes
    // "s/a.htm".
    EXPECT_EQ(nodetest::fileAt(nodetest::kNav, f, nodetest::stored(nodetest::kNav, f, 1).child), "s/a.htm");
}

}  // namespace
