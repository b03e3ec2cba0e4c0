/*
 * Checks FileStream and the file helpers against real files in a temporary directory, and the pure
 * text helpers against tables of cases. Failures that a disk does not give on demand, such as a
 * locked file or a short write, are set up through platform::fault, which picks a file by part of
 * its name and an open or write by its number. The order therefore matters: the fault is set
 * first, then the stream is opened. Tests that change the current directory must leave it
 * somewhere that still exists once the temporary directory is removed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/files/StringList.h"
#include "platform/errors.h"
#include "platform/fault.h"
#include "platform/file.h"

namespace {

// Gives each test its own directory and an empty fault plan. The plan is cleared at both ends
// because it does not belong to the fixture object: a fault left behind could hit a later test's
// files.
class FileLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp puts the name it chose in place of the X characters.
        char tmpl[] = "/tmp/kohfsXXXXXX";
        dir = mkdtemp(tmpl);
        platform::fault::clear();
    }
    void TearDown() override {
        platform::fault::clear();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string path(const std::string& rel) { return dir + "/" + rel; }
    // The ofstream is a temporary, closed at the end of the statement, so the bytes are in the
    // file before a test opens it.
    void put(const std::string& rel, const std::string& bytes) { std::ofstream(path(rel), std::ios::binary) << bytes; }
    std::string get(const std::string& rel) {
        std::ifstream in(path(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir;
};

// The values of openRetry's results are fixed: callers and files compare them.
static_assert(FileStream::kOpened == 0 && FileStream::kStillFailing == 1 && FileStream::kNoSuchFile == 10 &&
                  FileStream::kTooManyFiles == 24,
              "openRetry's results");

// The faults count the opens: with retry time -1 three of them use up the tries, and two leave the
// last try to succeed.
TEST_F(FileLayer, OpenRetryTriesThreeTimesForABusyFile) {
    put("busy", "x");
    // Opens 1 to 3 fail: the three tries of retry time -1 are used up.
    platform::fault::failOpen("busy", 1, platform::kErrLocked, 3);
    FileStream a;
    EXPECT_EQ(a.openRetry(path("busy").c_str(), "rb", -1), FileStream::kStillFailing);
    EXPECT_EQ(a.state(), FileStream::kOpenFailed);
    EXPECT_EQ(a.savedError(), platform::kErrLocked);
    // Opens 4 and 5 fail, the third try (the sixth open) succeeds.
    platform::fault::clear();
    platform::fault::failOpen("busy", 1, platform::kErrLocked, 2);
    FileStream b;
    EXPECT_EQ(b.openRetry(path("busy").c_str(), "rb", -1), FileStream::kOpened);
    EXPECT_TRUE(b.isOpen());
    // Retry time 0: two tries only.
    platform::fault::clear();
    platform::fault::failOpen("busy", 1, platform::kErrLocked, 2);
    FileStream c;
    EXPECT_EQ(c.openRetry(path("busy").c_str(), "rb", 0), FileStream::kStillFailing);
}

TEST_F(FileLayer, MissingFileIsNotRetried) {
    // The fault is aimed at the second open. The first one must already end the matter, so the
    // saved error has to be kErrNoFile and not kErrLocked.
    platform::fault::failOpen("nothere", 2, platform::kErrLocked, 0);
    FileStream s(diskFiles(), path("nothere").c_str(), "rb", -1);
    EXPECT_EQ(s.state(), FileStream::kOpenFailed);
    EXPECT_EQ(s.savedError(), platform::kErrNoFile);
    FileStream t;
    EXPECT_EQ(t.openRetry(path("nothere2").c_str(), "rb", -1), FileStream::kNoSuchFile);
    EXPECT_FALSE(t.exists());
}

TEST_F(FileLayer, WritesGoInPiecesAndStopAtAShortPiece) {
    // 65541 bytes, which write splits into 32768, 32768 and 5. The item size below is 1, so items
    // and bytes are the same number.
    std::string data(32768 * 2 + 5, 'd');
    struct Case {
        size_t bytes;
        // The number, from 1, of the write call that is cut to 0 bytes. A number past the last
        // call leaves the data whole, which shows how many calls were made.
        int shortAt;
        size_t expected;
    } cases[] = {
        {32000, 1, 0},                                     // one write
        {32000, 2, 32000},                                 // ... so a second write is never made
        {32001, 1, 0},                                     // one piece
        {32001, 2, 32001},       {data.size(), 2, 32768},  // three pieces: the second comes up short
        {data.size(), 3, 65536}, {data.size(), 4, data.size()},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case gives it a new file, and its fault does not match the files of
        // the other cases.
        std::string name = "w" + std::to_string(n++);
        platform::fault::clear();
        platform::fault::shortWrite(name, c.shortAt, 0);
        FileStream s(diskFiles(), path(name).c_str(), "wb", -1);
        ASSERT_TRUE(s.isOpen());
        EXPECT_EQ(s.write(data.data(), 1, c.bytes), c.expected) << c.bytes << " " << c.shortAt;
    }
}

// The same stream is asked before and after close: size goes from 10 to 0 because the state is
// looked at first, although the File object is still held. A stream that was never opened has an
// empty name, so exists is false without a look at the disk.
TEST_F(FileLayer, ClosedStreamRefusesEverything) {
    put("f", "0123456789");
    FileStream s(diskFiles(), path("f").c_str(), "rb", -1);
    EXPECT_EQ(s.size(), 10);
    EXPECT_TRUE(s.exists());
    s.close();
    EXPECT_EQ(s.state(), FileStream::kClosed);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.tell(), -1);
    EXPECT_FALSE(s.seek(0, SEEK_SET));
    char b[4];
    EXPECT_EQ(s.read(b, 1, 4), 0u);
    EXPECT_EQ(s.write("x", 1, 1), 0u);
    FileStream never;
    EXPECT_FALSE(never.exists());
    EXPECT_EQ(never.state(), FileStream::kNotOpened);
    EXPECT_STREQ(never.getName(), "");
}

TEST_F(FileLayer, SizeKeepsThePosition) {
    put("f", "0123456789");
    FileStream s(diskFiles(), path("f").c_str(), "rb", -1);
    EXPECT_TRUE(s.seek(3, SEEK_SET));
    EXPECT_EQ(s.size(), 10);
    // size went to the end and back, so the next byte read must be the one at offset 3, which is
    // '3'.
    char c;
    EXPECT_EQ(s.read(&c, 1, 1), 1u);
    EXPECT_EQ(c, '3');
}

TEST_F(FileLayer, ReopenForUpdate) {
    put("db", "abcd");
    FileStream s(diskFiles(), path("db").c_str(), "rb", -1);
    // Mode "rb+" allows writing without emptying the file, so the two bytes written at offset 1
    // turn "abcd" into "aXYd".
    ASSERT_TRUE(s.reopen(path("db").c_str(), "rb+"));
    EXPECT_TRUE(s.seek(1, SEEK_SET));
    EXPECT_EQ(s.write("XY", 1, 2), 2u);
    // Closing comes before get, which reads the file through a separate stream and would miss
    // bytes still buffered here.
    s.close();
    EXPECT_EQ(get("db"), "aXYd");
}

TEST_F(FileLayer, FileExists) {
    put("here", "1");
    EXPECT_TRUE(fileExists(diskFiles(), path("here").c_str()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fileExists(diskFiles(), path("gone").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A locked file counts as present, but with a message. rfind with position 0 is a test for the
    // prefix, since the error text after it may vary.
    platform::fault::failOpen("here", 1, platform::kErrLocked);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(fileExists(diskFiles(), path("here").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error checking for existence of file: ", 0), 0u);
}

// The first link on the way below a directory, in the caller's spelling;
// the directory itself is the caller's and is not examined.
TEST_F(FileLayer, LinksOnTheWay) {
    // Builds two links below w, one directly in it and one in w/real, and a link "top" to w
    // itself. The cases through "top" show that the starting directory is not examined, while the
    // same name given as part of the path is.
    ASSERT_EQ(std::system(("mkdir -p '" + path("w/real/deep") + "' '" + path("elsewhere/sub") + "'").c_str()), 0);
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("w/link").c_str()), 0);
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("w/real/inner").c_str()), 0);
    ASSERT_EQ(symlink(path("w").c_str(), path("top").c_str()), 0);
    const std::string w = path("w"), top = path("top");
    const struct {
        std::string directory;
        const char* path;
        bool lastToo;
        std::string link;
    } cases[] = {
        {w, "link", false, ""},
        {w, "link", true, w + "\\link"},
        {w, "link/sub/x.htm", false, w + "\\link"},
        {w, "LINK\\sub\\x.htm", false, w + "\\LINK"},
        {w, "real/inner/sub", false, w + "\\real\\inner"},
        {w, "real/deep/x.htm", true, ""},
        {w, "missing/link/x.htm", false, ""},
        {w, "real//deep/", true, ""},
        {top, "real/deep/x.htm", false, ""},
        {"", "top/real", true, "top"},
    };
    // The case with an empty directory is resolved against the current directory, so the test
    // moves into its own directory and goes back before that one is removed.
    std::string here = platform::currentDirectory();
    ASSERT_TRUE(platform::changeDirectory(dir.c_str()));
    for (const auto& c : cases)
        EXPECT_EQ(linkOnTheWay(c.directory.c_str(), c.path, c.lastToo), c.link) << c.directory << " " << c.path;
    ASSERT_TRUE(platform::changeDirectory(here.c_str()));
}

TEST_F(FileLayer, ChangeDirectoryIgnoresADrive) {
    ASSERT_EQ(mkdir(path("d1").c_str(), 0777), 0);
    EXPECT_TRUE(changeDirectory(("d:" + path("d1")).c_str()));
    // Also leaves the process outside d1, which TearDown is about to remove.
    EXPECT_TRUE(changeDirectory("/"));
}

TEST(StringListTest, DistinctNonEmptyInOrder) {
    StringList list(500);
    list.add("a");
    list.add("A");
    list.add("a");
    list.add("");
    list.add(nullptr);
    EXPECT_EQ(list.count(), 2);
    EXPECT_STREQ(list.item(0), "a");
    EXPECT_STREQ(list.item(1), "A");
    // Two names are in the list already, so these 499 make 501, one more than the first capacity
    // of 500. The last one added, n498, stands at index 2 + 498 = 500.
    for (int i = 0; i < 499; ++i) list.add(("n" + std::to_string(i)).c_str());
    EXPECT_EQ(list.count(), 501);
    EXPECT_EQ(list.capacity(), 1000);
    EXPECT_STREQ(list.item(500), "n498");
    // Index 501 is within the capacity but past the count, 1000 is past both; each must give null.
    EXPECT_EQ(list.item(501), nullptr);
    EXPECT_EQ(list.item(1000), nullptr);
    EXPECT_EQ(list.item(-1), nullptr);
}

TEST(FileUtilTest, RemoveCarriageReturns) {
    // The first CR stands before a CR and the second before LF, so both go; the last has nothing
    // after it and stays.
    std::unique_ptr<char[]> t = heapText("a\r\r\nb\r");
    removeCarriageReturns(t);
    EXPECT_STREQ(t.get(), "a\nb\r");
    std::unique_ptr<char[]> same = heapText("a\rb");
    // With nothing to drop the text must keep its very buffer, so the pointers are compared, not
    // the characters.
    const char* before = same.get();
    removeCarriageReturns(same);
    EXPECT_EQ(same.get(), before);
}

TEST(FileUtilTest, NumberTextAndCase) {
    EXPECT_STREQ(numberText(0).get(), "0");
    EXPECT_STREQ(numberText(120).get(), "120");
    // The byte 0xE9 is outside ASCII and must come through both case changes as it is.
    char t[] = "aBc\xe9";
    upperInPlace(t);
    EXPECT_STREQ(t, "ABC\xe9");
    lowerInPlace(t);
    EXPECT_STREQ(t, "abc\xe9");
    EXPECT_TRUE(lowerCopy(RString("MiX")) == "mix");
}

// The cases "abcbc" with "*bc" and "abxbc" with "a*bc" need a second attempt after the any-run,
// because the first "b" found leads nowhere. "Index.htm" shows that case counts.
TEST(FileUtilTest, WildcardMatch) {
    struct Case {
        const char* text;
        const char* pattern;
        bool result;
    } cases[] = {
        {"index.htm", "*.htm", true},
        {"a.htm", "?.htm", true},
        {"ab.htm", "?.htm", false},
        {"abc", "a*c*", true},
        {"", "*", true},
        {"x", "", false},
        {"abcbc", "*bc", true},
        {"abxbc", "a*bc", true},
        {"aXbXc", "*X?c", false},
        {"Index.htm", "index.htm", false},
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"a.zip", "*.zip", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.text, c.pattern, '*', '?'), c.result) << c.text << " ~ " << c.pattern;
}

}  // namespace

namespace {

TEST(FileUtilTest, PlainNames) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {{"prodmain", true}, {"b.htm", true}, {".save", true}, {"", false},     {".", false},  {"..", false},
                 {"..\\..", false},  {"a/b", false},  {"a\\b", false}, {"/etc", false}, {"c:x", false}};
    for (const auto& c : cases) EXPECT_EQ(isPlainName(c.name), c.plain) << c.name;
    EXPECT_FALSE(isPlainName(nullptr));
}

}  // namespace

namespace {

// A name's ending, in any case; never a folder's on the way.
TEST(FileUtilTest, NameEndings) {
    // The endings found in a folder's name must leave the path alone, and "x.zip.zip" loses just
    // its last ending. Where archive is false, toc repeats the path unchanged.
    const struct {
        const char* path;
        bool archive;     // ends in ".zip"
        const char* toc;  // ".toc" in place of that ending
    } cases[] = {
        {"w\\main.zip", true, "w\\main.toc"},
        {"w/Guide.ZIP", true, "w/Guide.toc"},
        {".zip", true, ".toc"},
        {"/srv/docs.zip/help/kohelp.cfg", false, "/srv/docs.zip/help/kohelp.cfg"},
        {"/srv/docs.zip/help/main.zip", true, "/srv/docs.zip/help/main.toc"},
        {"a.zipped\\prod.toc", false, "a.zipped\\prod.toc"},
        {"b.ZIP\\w", false, "b.ZIP\\w"},
        {"b.ZIP/", false, "b.ZIP/"},
        {"x.zip.zip", true, "x.zip.toc"},
        {"zip", false, "zip"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasNameEnding(c.path, ".zip"), c.archive) << c.path;
        EXPECT_EQ(withNameEnding(c.path, ".zip", ".toc"), RString(c.toc)) << c.path;
    }
    EXPECT_FALSE(hasNameEnding(nullptr, ".zip"));
}

}  // namespace
