// Opening component archives and extracting their control members.
#include <string>

#include "configtool/ComponentInfo.h"
#include "configtool/NavigationTestSupport.h"
#include "helpdata/IOException.h"
#include "helpdata/ZipReader.h"
#include "platform/fault.h"

using navtest::NavigationTest;

namespace {

// The length is given because the text holds a zero byte, where a plain C string would end: 8
// bytes up to the line feed, the zero, "binary" and 0xff make 16.
const std::string kBinary("<html>\r\n\0binary\xff", 16);
const char kPage[] = "<html><body><ul><li><a href=\"a.htm\">A</a></ul></body></html>\n";

// Gives each test an empty writable directory "rw" and read-only directory "ro"; the second is
// read-only by its role in openZip, not by its permissions.
class OpenZip : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        ASSERT_EQ(std::system(("mkdir '" + path("rw") + "' '" + path("ro") + "'").c_str()), 0);
    }
    RString rw() const { return path("rw").c_str(); }
    RString ro() const { return path("ro").c_str(); }
};

// "Guide.ZIP" becomes "guide.zip" before the suffix is compared, so the case of the suffix does
// not matter, and the first 9 - 4 = 5 characters remain. "guide" has no suffix to lose and stays
// whole.
TEST_F(OpenZip, NamesTheComponentAfterItsFile) {
    struct Case {
        const char* file;
        int result;
        const char* name;
        const char* printed;
    } cases[] = {
        {"Guide.ZIP", 1, "guide", ""},
        {"guide", 1, "guide", ""},
        {"Ref2.zip", 1, "ref2", ""},
        {"my-guide.zip", 0, "my-guide",
         "An invalid component name \"my-guide\" was specified for zip file my-guide.zip. \n"
         "Component names must be alphanumeric.\n"},
        // Nothing is left of the name: refused like a bad one.
        {".zip", 0, "",
         "An invalid component name \"\" was specified for zip file .zip. \nComponent names must be alphanumeric.\n"},
    };
    for (const Case& c : cases) {
        makeArchive(std::string("rw/") + c.file, {{"control/nav.htm", kPage}});
        // A new record for each case, so that no name or reader is left from the case before.
        ComponentInfo info;
        int result = -1;
        std::string out = captured([&] { result = info.openZip(c.file, rw(), ro()); });
        EXPECT_EQ(result, c.result) << c.file;
        EXPECT_EQ(info.name, c.name) << c.file;
        EXPECT_EQ(out, c.printed) << c.file;
        ASSERT_NE(info.zip(), nullptr) << c.file;  // kept even when the name is refused
        // openZip sets workingDirectory only after it has accepted the name, so a refused archive
        // leaves it empty.
        EXPECT_EQ(info.workingDirectory, c.result ? rw() : RString()) << c.file;
    }
}

// An archive in both directories is taken from the writable one; the read-only directory counts
// only when the first has none.
TEST_F(OpenZip, WritableDirectoryFirstThenReadOnly) {
    makeArchive("rw/both.zip", {{"control/nav.htm", kPage}});
    makeArchive("ro/both.zip", {{"control/nav.htm", kPage}});
    makeArchive("ro/only.zip", {{"control/nav.htm", kPage}});

    ComponentInfo both;
    ASSERT_EQ(both.openZip("both.zip", rw(), ro()), 1);
    EXPECT_EQ(both.directory, rw());
    EXPECT_EQ(both.inReadOnlyDirectory, 0);
    EXPECT_EQ(std::string(both.zip()->path()), path("rw") + "\\both.zip");

    ComponentInfo only;
    ASSERT_EQ(only.openZip("only.zip", rw(), ro()), 1);
    EXPECT_EQ(only.directory, ro());
    EXPECT_EQ(only.inReadOnlyDirectory, 1);
    EXPECT_EQ(only.workingDirectory, rw());  // files are still written there
}

// Three ways to fail without a message: no file in either directory, a navigation page outside
// "control/", and bytes that are no archive. The record receives the reader only once the page is
// loaded, so zip() stays NULL in all three.
TEST_F(OpenZip, RefusesSilentlyWhatIsNoComponent) {
    makeArchive("rw/nopage.zip", {{"control/helpcfg.htm", "<html></html>"}, {"nav.htm", kPage}});
    put("rw/broken.zip", nodetest::Bytes(100, 'x'));
    for (const char* file : {"missing.zip", "nopage.zip", "broken.zip"}) {
        ComponentInfo info;
        int result = -1;
        EXPECT_EQ(captured([&] { result = info.openZip(file, rw(), ro()); }), "") << file;
        EXPECT_EQ(result, 0) << file;
        EXPECT_EQ(info.zip(), nullptr) << file;
    }
    // Without a read-only directory only the writable one is looked at.
    makeArchive("ro/elsewhere.zip", {{"control/nav.htm", kPage}});
    ComponentInfo info;
    EXPECT_EQ(info.openZip("elsewhere.zip", rw(), ""), 0);
}

// Opens an archive with two members called helpcfg.htm whose contents differ, so a lookup that
// dropped the "control/" prefix would show in the bytes written.
class ExtractControlMember : public OpenZip {
protected:
    void SetUp() override {
        OpenZip::SetUp();
        makeArchive("rw/comp.zip", {{"control/nav.htm", kPage},
                                    {"control/helpcfg.htm", kBinary},
                                    {"helpcfg.htm", "top level"}});
        ASSERT_EQ(info.openZip("comp.zip", rw(), ro()), 1);
    }
    ComponentInfo info;
};

TEST_F(ExtractControlMember, WritesTheMemberByteForByte) {
    EXPECT_EQ(info.extractControlMember("helpcfg.htm"), 1);
    EXPECT_EQ(text("rw/helpcfg.htm"), kBinary);
    // The new file must also be on the list of created files, which the back-out relies on.
    EXPECT_TRUE(createdFiles().contains((path("rw") + "\\helpcfg.htm").c_str()));
}

// The member is loaded before anything is written, so a missing one leaves no file, no record for
// the back-out and no message.
TEST_F(ExtractControlMember, MissingMemberWritesNothing) {
    EXPECT_EQ(captured([&] { EXPECT_EQ(info.extractControlMember("hgssrch.htm"), 0); }), "");
    EXPECT_FALSE(exists("rw/hgssrch.htm"));
    EXPECT_EQ(createdFiles().count(), 0);
}

// A write that fails part way must report the path, pass the exception on and leave no partial
// file. The old file has other contents than the member, so the last check can tell a restored
// file from a newly written one.
TEST_F(ExtractControlMember, ShortWriteDeletesTheFileAndReports) {
    putText("rw/helpcfg.htm", "from before the run");
    platform::fault::shortWrite("helpcfg.htm", 1, 3);
    std::string where = path("rw") + "\\helpcfg.htm";
    std::string out = captured([&] {
        try {
            info.extractControlMember("helpcfg.htm");
            // Reached only when the call returns normally; without it the test would pass over a
            // missing exception here.
            ADD_FAILURE() << "no IOException";
        } catch (const IOException& e) {
            EXPECT_EQ(std::string(e.name()), where);
        }
    });
    EXPECT_EQ(out, "\nInsufficient disk space or unwritable directory while trying to write:\n " + where +
                       ". \nFree some space and try again.\n");
    EXPECT_FALSE(exists("rw/helpcfg.htm"));
    // The back-out puts back the file that was there.
    backOutFile(where.c_str());
    EXPECT_EQ(text("rw/helpcfg.htm"), "from before the run");
}

}  // namespace
