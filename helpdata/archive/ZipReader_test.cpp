#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support/PageCache.h"

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The archives of tests/archive/make_archives.py, built once for the suite.
class ZipReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kohzipXXXXXX";
        dir_ = mkdtemp(tmpl);
        const char* source = std::getenv("KOH_SOURCE");
        if (!source) return;
        std::string cmd = std::string("python3 '") + source + "/tests/archive/make_archives.py' '" + dir_ + "'";
        built_ = std::system(cmd.c_str()) == 0;
    }
    // A fixture that could not be built fails every test (a failure in the
    // suite's set-up would only skip them).
    void SetUp() override { ASSERT_TRUE(built_) << "tests/archive/make_archives.py failed (is KOH_SOURCE set?)"; }
    static void TearDownTestSuite() { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    static std::string archive(const std::string& name) { return dir_ + "/" + name; }

    // Code and text of loadMember, or of mapMember, which answers alike.
    static int load(const std::string& zip, const char* member, std::string* text = nullptr, bool mapped = false) {
        ZipReader r(diskFiles(), archive(zip).c_str());
        EditBuffer b;
        int rc = mapped ? r.mapMember(b, member) : r.loadMember(b, member);
        EXPECT_EQ(b.lastResult(), rc);
        if (text) *text = rc == 0 ? std::string(b.text(), static_cast<size_t>(b.length())) : "";
        return rc;
    }

    // An archive of n small stored members, "dirNNN/memberNNNNN.htm".
    static void manyMembers(const std::string& path, int n) {
        const std::string make =
            std::string("python3 '") + std::getenv("KOH_SOURCE") + "/tests/archive/make_archives.py'";
        ASSERT_EQ(std::system((make + " --many " + std::to_string(n) + " '" + path + "'").c_str()), 0);
    }

    static std::string dir_;
    static bool built_;
};
std::string ZipReaderTest::dir_;
bool ZipReaderTest::built_ = false;

TEST_F(ZipReaderTest, ResultCodes) {
    struct Case {
        const char* zip;
        const char* member;
        int load, check;
    } cases[] = {
        {"infozip.zip", "control/nav.htm", 0, 213},
        {"infozip.zip", "control/", 4, 4},   // a directory entry
        {"infozip.zip", "empty.txt", 4, 4},  // compressed size 0
        {"infozip.zip", "control/missing.htm", 4, 4},
        {"python.zip", "dir/", 4, 4},
        {"python.zip", "idx/a.idx", 0, 213},
        {"missing.zip", "a.txt", 2, 2},
        {"tree", "a.txt", 2, 2},  // a directory is no archive file
        {"notzip.zip", "a.txt", 3, 3},
        {"empty.zip", "a.txt", 3, 3},
        {"tiny.zip", "a.txt", 3, 3},
        {"truncated.zip", "a.txt", 3, 3},
        {"cut_end.zip", "a.txt", 3, 3},
        {"only_end.zip", "a.txt", 4, 4},
        // A directory that lies: it is not where the end record says.
        {"cd_beyond.zip", "a.txt", 4, 4},
        {"cd_lies.zip", "a.txt", 4, 4},
        // A central entry that does not fit makes the archive invalid, for
        // the member it describes and for a name looked for past it; a
        // member before it is found (the walk stops there).
        {"cd_name_overrun.zip", "b.txt", 3, 3},
        {"cd_name_overrun.zip", "c.txt", 3, 3},
        {"cd_name_overrun.zip", "a.txt", 0, 213},
        {"cd_name_into_end.zip", "b.txt", 3, 3},  // its name runs into the end record
        {"cd_name_into_end.zip", "c.txt", 3, 3},
        {"cd_name_into_end.zip", "a.txt", 0, 213},
        {"cd_local_beyond.zip", "b.txt", 3, 3},
        {"cd_local_beyond.zip", "c.txt", 3, 3},
        {"cd_local_beyond.zip", "a.txt", 0, 213},
        {"cd_size_beyond.zip", "b.txt", 3, 3},
        {"cd_size_beyond.zip", "a.txt", 0, 213},
        // A local header that does not fit fails that member only.
        {"local_huge_size.zip", "b.txt", 5, 213},
        {"local_huge_size.zip", "a.txt", 0, 213},
        {"local_bad_sig.zip", "b.txt", 5, 213},
        {"local_name_overrun.zip", "b.txt", 5, 213},
        {"local_data_past_end.zip", "b.txt", 5, 213},
        // A member stored compressed is present but not read.
        {"deflated_short.zip", "big.txt", 6, 213},
        {"deflated.zip", "text.txt", 6, 213},
        {"deflated.zip", "pad.bin", 0, 213},
        // Archive comments, one holding a look-alike end record.
        {"comment.zip", "control/nav.htm", 0, 213},
        {"comment19.zip", "b.txt", 0, 213},
        {"long_comments.zip", "c.txt", 0, 213},  // entries of 65 KB each
        {"fakeend.zip", "b.txt", 0, 213},
        // A directory read in pieces: the first and last entries, one cut by
        // a piece's end, and one that does not fit in a later piece.
        {"wide.zip", "d/m00000.txt", 0, 213},
        {"wide.zip", "d/m01129.txt", 0, 213},
        {"wide.zip", "d/m01130.txt", 0, 213},
        {"wide.zip", "d/m02999.txt", 0, 213},
        {"wide.zip", "d/m03000.txt", 4, 4},
        {"wide_name_overrun.zip", "d/m01999.txt", 0, 213},
        {"wide_name_overrun.zip", "d/m02000.txt", 3, 3},
        {"wide_name_overrun.zip", "d/m02999.txt", 3, 3},
        {"wide_local_beyond.zip", "d/m01999.txt", 0, 213},
        {"wide_local_beyond.zip", "d/m02000.txt", 3, 3},
        {"wide_local_beyond.zip", "d/m02001.txt", 3, 3},
        {"large.zip", "large.htm", 0, 213},
    };
    for (const auto& c : cases) {
        // A reader's first lookup walks the directory in place, its second
        // reads it into an index: both answer alike.
        EXPECT_EQ(load(c.zip, c.member), c.load) << c.zip << " " << c.member;
        EXPECT_EQ(load(c.zip, c.member, nullptr, true), c.load) << c.zip << " " << c.member << " (mapped)";
        ZipReader r(diskFiles(), archive(c.zip).c_str());
        EXPECT_EQ(r.checkMember(c.member), c.check) << c.zip << " " << c.member;
        EditBuffer again;
        EXPECT_EQ(r.loadMember(again, c.member), c.load) << c.zip << " " << c.member << " (indexed)";
        EXPECT_EQ(r.checkMember(c.member), c.check) << c.zip << " " << c.member << " (indexed)";
        // A member opened for reading in pieces answers as a load does.
        EXPECT_EQ(ZipReader(diskFiles(), archive(c.zip).c_str()).openMember(c.member), c.load)
            << c.zip << " " << c.member;
        EXPECT_EQ(r.openMember(c.member), c.load) << c.zip << " " << c.member << " (indexed)";
    }
    ZipReader none(diskFiles(), nullptr);
    EditBuffer b;
    EXPECT_EQ(none.loadMember(b, "a.txt"), 1);
    EXPECT_EQ(none.checkMember("a.txt"), 1);
    EXPECT_EQ(none.listMembers("*").length(), 0u);
}

TEST_F(ZipReaderTest, MembersAreTheBytesUnzipPrints) {
    for (const char* zip : {"infozip.zip", "python.zip", "comment.zip", "large.zip"}) {
        std::string path = archive(zip);
        std::istringstream names(run("unzip -Z1 '" + path + "'"));
        int compared = 0;
        for (std::string name; std::getline(names, name);) {
            std::string expected = run("unzip -p '" + path + "' '" + name + "'");
            if (name.back() == '/' || expected.empty()) continue;  // never found
            for (bool mapped : {false, true}) {
                std::string text;
                EXPECT_EQ(load(zip, name.c_str(), &text, mapped), 0) << zip << " " << name << " " << mapped;
                EXPECT_EQ(text, expected) << zip << " " << name << " " << mapped;
            }
            ++compared;
        }
        EXPECT_GE(compared, std::string(zip) == "large.zip" ? 3 : 5) << zip;
    }
}

TEST_F(ZipReaderTest, NamesFoldCaseAndTakeBackslashes) {
    ZipReader r(diskFiles(), archive("infozip.zip").c_str());
    EditBuffer b;
    b.addSubstitution("x", 0, 0);  // total 1
    ASSERT_EQ(r.loadMember(b, "CONTROL\\NAV.HTM"), 0);
    EXPECT_STREQ(b.text(), "<html><head><title>Nav</title></head><body>nav</body></html>\n");
    EXPECT_EQ(b.length(), 61);
    EXPECT_EQ(b.runningTotal(), 62);
    EXPECT_STREQ(b.name(), "CONTROL\\NAV.HTM");
    // A failed read leaves the text alone.
    EXPECT_EQ(r.loadMember(b, "control/none.htm"), 4);
    EXPECT_EQ(b.lastResult(), 4);
    EXPECT_EQ(b.length(), 61);
    EXPECT_STREQ(b.name(), "CONTROL\\NAV.HTM");
    // readMember folds the caller's text; checkMember takes "\\" literally.
    char name[] = "Mixed/CASE.htm";
    EXPECT_EQ(r.readMember(name, false), 0);
    EXPECT_STREQ(name, "mixed/case.htm");
    EXPECT_EQ(r.entry().size, 16u);
    EXPECT_EQ(r.checkMember("control\\nav.htm"), 4);
    EXPECT_EQ(r.checkMember("MAIN/IMAGES/NGSYNCH.GIF"), 213);
}

TEST_F(ZipReaderTest, OddMembersAreReadAsTheirLocalHeaderSays) {
    std::string text = "unset";
    // Data descriptors: the local header's size is 0.
    EXPECT_EQ(load("descriptor.zip", "streamed.txt", &text), 0);
    EXPECT_EQ(text, "");
    // A deflated member is refused and the buffer keeps its text.
    {
        ZipReader r(diskFiles(), archive("deflated.zip").c_str());
        EditBuffer b;
        ASSERT_EQ(r.loadMember(b, "pad.bin"), 0);
        EXPECT_EQ(r.loadMember(b, "text.txt"), ZipReader::kCompressed);
        EXPECT_EQ(b.lastResult(), ZipReader::kCompressed);
        EXPECT_EQ(b.length(), 4000);
        EXPECT_STREQ(b.name(), "pad.bin");
    }
    // Of two names equal but for case the first in the directory wins.
    EXPECT_EQ(load("duplicates.zip", "DUP.TXT", &text), 0);
    EXPECT_EQ(text, "first");
    EXPECT_EQ(load("duplicates.zip", "dup.TXT", &text), 0);
    EXPECT_EQ(text, "first");
    // After entries larger than the pieces the directory is read in.
    EXPECT_EQ(load("long_comments.zip", "C.TXT", &text), 0);
    EXPECT_EQ(text, "gamma");
    // NUL bytes inside a member survive.
    EXPECT_EQ(load("python.zip", "binary.bin", &text), 0);
    EXPECT_EQ(text.size(), 773u);
}

// A member read in pieces is the member loadMember gives, whatever the
// size of the pieces; the archive is closed after the last byte, so the
// reader goes on with other members.
TEST_F(ZipReaderTest, MembersInPieces) {
    struct Case {
        const char* zip;
        const char* member;
    } cases[] = {
        {"python.zip", "binary.bin"}, {"python.zip", "DOCS\\PAGE.HTM"},   {"infozip.zip", "control/nav.htm"},
        {"deflated.zip", "pad.bin"},  {"descriptor.zip", "streamed.txt"},  // size 0: nothing to read
    };
    for (size_t piece : {1u, 7u, 4096u}) {
        for (const auto& c : cases) {
            std::string whole;
            ASSERT_EQ(load(c.zip, c.member, &whole), 0) << c.zip << " " << c.member;
            ZipReader r(diskFiles(), archive(c.zip).c_str());
            ASSERT_EQ(r.openMember(c.member), ZipReader::kRead) << c.zip << " " << c.member;
            EXPECT_EQ(r.entry().size, whole.size());
            std::string pieces;
            std::vector<char> buffer(piece);
            for (size_t n; (n = r.readOpenMember(buffer.data(), piece)) > 0;) {
                EXPECT_LE(n, piece);
                pieces.append(buffer.data(), n);
            }
            EXPECT_EQ(pieces, whole) << c.zip << " " << c.member << " in pieces of " << piece;
            EXPECT_EQ(r.readOpenMember(buffer.data(), piece), 0u);
            EditBuffer b;
            EXPECT_EQ(r.loadMember(b, c.member), ZipReader::kRead);
        }
    }
    // A member left half read does not stand in the way of the next.
    ZipReader r(diskFiles(), archive("python.zip").c_str());
    char two[2];
    ASSERT_EQ(r.openMember("binary.bin"), ZipReader::kRead);
    EXPECT_EQ(r.readOpenMember(two, 2), 2u);
    ASSERT_EQ(r.openMember("idx/b.idx"), ZipReader::kRead);
    std::string rest(64, '\0');
    rest.resize(r.readOpenMember(&rest[0], rest.size()));
    EXPECT_EQ(rest, "index b");
    // Nothing is handed out after a failed open.
    EXPECT_EQ(r.openMember("idx/none.idx"), ZipReader::kNotFound);
    EXPECT_EQ(r.readOpenMember(two, 2), 0u);
}

TEST_F(ZipReaderTest, CountsCompressedMembers) {
    struct Case {
        const char* zip;
        int count;
    } cases[] = {
        {"deflated.zip", 1}, {"deflated_short.zip", 1}, {"python.zip", 0},           {"infozip.zip", 0},
        {"notzip.zip", -1},  {"missing.zip", -1},       {"cd_name_overrun.zip", -1},
    };
    for (const auto& c : cases) {
        ZipReader r(diskFiles(), archive(c.zip).c_str());
        EXPECT_EQ(r.countCompressedMembers(), c.count) << c.zip;
    }
}

TEST_F(ZipReaderTest, ListMembers) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"*.*", "control/nav.htm docs/page.htm idx/a.idx idx/b.idx idx/sub/c.idx ab abc binary.bin "},
        {"*", "control/nav.htm docs/page.htm idx/a.idx idx/b.idx idx/sub/c.idx ab abc binary.bin "},
        {"idx/*", "idx/a.idx idx/b.idx idx/sub/c.idx "},
        {"IDX/*.*", "idx/a.idx idx/b.idx idx/sub/c.idx "},
        {"*.IDX", "idx/a.idx idx/b.idx idx/sub/c.idx "},
        {"ab*", "abc "},  // "ab" is shorter than the wildcard's position 3
        {"a?", "ab "},
        {"DOCS/PAGE.HTM", "docs/page.htm "},
        {"?.idx", ""},
        {"", ""},
    };
    ZipReader r(diskFiles(), archive("python.zip").c_str());
    for (const auto& c : cases) EXPECT_STREQ(r.listMembers(c.pattern).text(), c.expected) << c.pattern;
    ZipReader bad(diskFiles(), archive("notzip.zip").c_str());
    EXPECT_STREQ(bad.listMembers("*").text(), "");
}

TEST_F(ZipReaderTest, ExistsAndARewrittenArchive) {
    std::string path = archive("rewritten.zip");
    ZipReader r(diskFiles(), path.c_str());
    EXPECT_EQ(r.presence(), platform::Presence::kAbsent);
    EXPECT_EQ(r.checkMember("a.txt"), 2);
    std::string base = fileBytes(archive("base.zip"));
    std::ofstream(path, std::ios::binary) << base;
    EXPECT_EQ(r.presence(), platform::Presence::kPresent);
    std::string text;
    EditBuffer b;
    EXPECT_EQ(r.loadMember(b, "a.txt"), 0);
    EXPECT_STREQ(b.text(), "alpha");
    EXPECT_EQ(r.centralDirectoryOffset(), base.rfind("PK\x01\x02", base.rfind("PK\x01\x02") - 1));
    // Another archive at the same path is read afresh.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << fileBytes(archive("python.zip"));
    EXPECT_EQ(r.checkMember("a.txt"), 4);
    EXPECT_EQ(r.loadMember(b, "idx/b.idx"), 0);
    EXPECT_STREQ(b.text(), "index b");
    std::remove(path.c_str());
    EXPECT_EQ(r.presence(), platform::Presence::kPresent);  // opened before
    EXPECT_EQ(r.checkMember("idx/b.idx"), 2);
}

}  // namespace

namespace {

// Keeps what the reader tells of an archive it could not read.
class TellingFiles : public FileAccess {
public:
    platform::Opened open(const char* name, const char* mode) override { return diskFiles().open(name, mode); }
    void archiveUnreadable(const char* path, const std::string& systemText) override {
        told.push_back(std::string(path) + ": " + systemText);
    }
    std::vector<std::string> told;
};

// Every read and seek of a lookup failed in turn, the directory's among
// them, for a first lookup (the directory walked in place, or mapped when
// larger than a piece) and a second (read into the index): the answer is
// the member, or kReadFailed with the archive named and the system's
// reason; never "not there" or "no archive".
TEST_F(ZipReaderTest, AFailedReadIsNoAnswerAboutTheArchive) {
    struct Case {
        const char* zip;
        const char* member;
        const char* first;  // read first, so that the lookup is a second one
        bool mapped;        // by mapMember
    } cases[] = {{"base.zip", "a.txt", "b.txt", false},
                 {"wide.zip", "d/m02999.txt", "d/m00001.txt", false},
                 {"large.zip", "large.htm", "small.txt", true}};
    for (const Case& c : cases)
        for (platform::fault::Call call : {platform::fault::Call::kRead, platform::fault::Call::kSeek}) {
            const std::string path = archive(c.zip);
            std::string expected;
            ASSERT_EQ(load(c.zip, c.member, &expected), ZipReader::kRead);
            for (bool indexed : {false, true}) {
                int failures = 0;
                for (int nth = 1; nth < 100; ++nth) {
                    TellingFiles files;
                    ZipReader r(files, path.c_str());
                    EditBuffer b;
                    if (indexed) {
                        ASSERT_EQ(r.loadMember(b, c.first), ZipReader::kRead);
                    }
                    platform::fault::clear();
                    platform::fault::failCall(call, c.zip, nth);
                    int rc = c.mapped ? r.mapMember(b, c.member) : r.loadMember(b, c.member);
                    platform::fault::clear();
                    std::string what = std::string(c.zip) + " " + std::to_string(static_cast<int>(call)) +
                                       (indexed ? " indexed " : " ") + std::to_string(nth);
                    if (rc == ZipReader::kRead) {
                        EXPECT_EQ(std::string(b.text(), static_cast<size_t>(b.length())), expected) << what;
                        EXPECT_TRUE(files.told.empty()) << what;
                        break;
                    }
                    ++failures;
                    EXPECT_EQ(rc, ZipReader::kReadFailed) << what;
                    EXPECT_TRUE(r.failedToRead()) << what;
                    ASSERT_EQ(files.told.size(), 1u) << what;
                    EXPECT_EQ(files.told[0], path + ": " + std::strerror(EIO)) << what;
                    EXPECT_EQ(r.checkMember(c.member), ZipReader::kPresent) << what;  // the archive is still there
                }
                // The end record, the directory and the member are each read.
                EXPECT_GE(failures, call == platform::fault::Call::kRead ? (indexed ? 2 : 3) : 1);
            }
        }
    // An archive that cannot be examined is no missing archive.
    const std::string path = archive("base.zip");
    TellingFiles files;
    ZipReader r(files, path.c_str());
    platform::fault::failOpen("base.zip", 1, platform::kErrSystem);
    EXPECT_EQ(r.presence(), platform::Presence::kUnknown);
    platform::fault::clear();
    EXPECT_EQ(files.told, std::vector<std::string>{path + ": " + std::strerror(EIO)});
    EXPECT_EQ(r.presence(), platform::Presence::kPresent);
}

// The reads of an archive that a fault-seam trace lists.
int tracedReads(const std::string& trace, const std::string& name) {
    std::ifstream lines(trace);
    int reads = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("read ", 0) == 0 && line.size() >= name.size() &&
            line.compare(line.size() - name.size(), name.size(), name) == 0)
            ++reads;
    return reads;
}

// A large directory that is not in memory (the archive stored earlier and
// not read since) is walked where it is mapped as one in memory is: the
// answers are the same.
TEST_F(ZipReaderTest, ADirectoryReadFromTheDiskGivesTheSameAnswers) {
    const std::string path = archive("cold.zip");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << fileBytes(archive("wide.zip"));
    const std::string trace = archive("cold.trace");
    struct Case {
        const char* member;
        int rc;
        const char* text;
    } cases[] = {{"d/m00000.txt", ZipReader::kRead, "member 0"},
                 {"D/M01500.TXT", ZipReader::kRead, "member 1500"},
                 {"d/m02999.txt", ZipReader::kRead, "member 2999"},
                 {"d/m03000.txt", ZipReader::kNotFound, ""}};
    for (bool cold : {false, true}) {
        for (const Case& c : cases) {
            if (cold && !testsupport::dropFromPageCache(path)) GTEST_SKIP() << "this file system keeps the pages";
            std::remove(trace.c_str());
            platform::fault::traceTo(trace);
            ZipReader r(diskFiles(), path.c_str());
            EditBuffer b;
            int rc = r.loadMember(b, c.member);
            platform::fault::traceTo("");
            EXPECT_EQ(rc, c.rc) << c.member << (cold ? " cold" : "");
            if (rc == ZipReader::kRead) {
                EXPECT_STREQ(b.text(), c.text) << c.member << (cold ? " cold" : "");
            }
            // The end record, the mapping and the member's two reads.
            EXPECT_EQ(tracedReads(trace, "cold.zip"), rc == ZipReader::kRead ? 4 : 2) << c.member;
        }
    }
}

// Drops the archive from the system's cache and looks member up in it with
// a reader of its own (answering rc); whether a mapping of the archive is
// then mapped partly in huge pages. Up to three times: the system takes
// smaller pages when it finds no 2 MB of memory in one piece.
bool readBackInHugePages(const std::string& path, const char* member, int rc) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!testsupport::dropFromPageCache(path)) return false;
        ZipReader r(diskFiles(), path.c_str());
        EditBuffer b;
        EXPECT_EQ(r.loadMember(b, member), rc) << member;
        if (testsupport::hugePagesMappedKb(path) > 0) return true;
    }
    return false;
}

// A directory of megabytes read from the disk is cached in huge pages,
// which a later mapping of the archive maps whole (where the system caches
// files so).
TEST_F(ZipReaderTest, ALargeDirectoryReadFromTheDiskIsCachedInHugePages) {
    if (!testsupport::cachesFilesInHugePages(archive("probe")))
        GTEST_SKIP() << "this system does not cache files in huge pages";
    // 70,000 entries: a directory of 4.8 MB, over at least one whole huge page.
    const std::string path = archive("huge.zip");
    manyMembers(path, 70000);
    EXPECT_TRUE(readBackInHugePages(path, "dir099/member69999.htm", ZipReader::kRead));
    ZipReader r(diskFiles(), path.c_str());
    EditBuffer b;
    ASSERT_EQ(r.loadMember(b, "dir099/member69999.htm"), ZipReader::kRead);
    EXPECT_STREQ(b.text(), "<html><body>member 69999</body></html>\n");
    std::remove(path.c_str());
}

// The archive that shrinks: cut, then written whole again, by signals its
// reader sends itself at chosen reads.
char shrinkingPath[4096];
off_t shrinkTo = 0;
const std::string* shrinkingBytes = nullptr;
extern "C" void shrinkArchive(int) { (void)::truncate(shrinkingPath, shrinkTo); }
extern "C" void restoreArchive(int) {
    int fd = ::open(shrinkingPath, O_WRONLY);
    if (fd < 0) return;
    (void)::write(fd, shrinkingBytes->data(), shrinkingBytes->size());
    ::close(fd);
}

struct ShrinkCase {
    const char* member;
    bool restored;  // written whole again before the walk is read again
    int rc;
    const char* text;
};

// The archive of bytes is written to path, then read by one lookup per case;
// at the lookup's mapping it is cut at the page after the start of entry
// cutEntry (entries of entrySize bytes). In huge pages: dropped from the
// system's cache and read back into huge pages before each lookup.
void shrinkUnderTheMapping(const std::string& path, const std::string& bytes, size_t entrySize, size_t cutEntry,
                           const std::vector<ShrinkCase>& cases, bool inHugePages) {
    const unsigned char* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 22;
    uint32_t directory = end[16] | end[17] << 8 | end[18] << 16 | static_cast<uint32_t>(end[19]) << 24;
    ASSERT_GT(bytes.size() - directory, 128u * 1024);
    auto put = [&] {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        if (inHugePages) {
            ASSERT_TRUE(readBackInHugePages(path, "no such member", ZipReader::kNotFound));
        }
    };
    // The mapping is the archive's second read (the first is of the end
    // record), the walk read again starts at the next.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string trace = path + ".trace";
    ASSERT_NO_FATAL_FAILURE(put());
    platform::fault::traceTo(trace);
    {
        ZipReader r(diskFiles(), path.c_str());
        EditBuffer b;
        ASSERT_EQ(r.loadMember(b, cases.back().member), ZipReader::kRead);
    }
    platform::fault::traceTo("");
    std::ifstream lines(trace);
    int nth = 0, reads = 0;
    for (std::string line; std::getline(lines, line) && reads < 2;) {
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0) continue;
        ++nth;
        if (line.rfind("read ", 0) == 0) ++reads;
    }
    ASSERT_EQ(reads, 2);

    std::snprintf(shrinkingPath, sizeof shrinkingPath, "%s", path.c_str());
    shrinkTo = static_cast<off_t>((directory + cutEntry * entrySize) / 4096 + 1) * 4096;
    shrinkingBytes = &bytes;
    struct sigaction action, previous[2];
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = shrinkArchive;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous[0]), 0);
    action.sa_handler = restoreArchive;
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous[1]), 0);
    for (const ShrinkCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(put());
        platform::fault::clear();
        platform::fault::signalAt(name, nth, SIGUSR1);
        if (c.restored) platform::fault::signalAt(name, nth + 1, SIGUSR2);
        ZipReader r(diskFiles(), path.c_str());
        EditBuffer b;
        EXPECT_EQ(r.loadMember(b, c.member), c.rc) << c.member;
        platform::fault::clear();
        if (c.rc == ZipReader::kRead) {
            EXPECT_STREQ(b.text(), c.text) << c.member;
        }
        EXPECT_FALSE(r.failedToRead()) << c.member;
        // The signals came.
        EXPECT_EQ(fileBytes(path).size(), c.restored ? bytes.size() : static_cast<size_t>(shrinkTo)) << c.member;
    }
    sigaction(SIGUSR1, &previous[0], nullptr);
    sigaction(SIGUSR2, &previous[1], nullptr);
}

// A directory larger than a piece is mapped for the first lookup. When the
// archive shrinks under the mapping (cut at a page's start inside its
// directory, the pages after the cut gone), the lookup is no fault: the
// walk is read again as the archive now stands. Still cut, a name whose
// entry is left is found and one past the cut is not there, as when the
// archive shrank before the directory was read; written whole again (as a
// copy over it does) before the walk is read again, the name past the cut
// is found.
TEST_F(ZipReaderTest, AnArchiveThatShrinksUnderItsMappingIsReadAgain) {
    shrinkUnderTheMapping(archive("shrinking.zip"), fileBytes(archive("wide.zip")), 58, 1000,
                          {{"d/m00500.txt", false, ZipReader::kRead, "member 500"},
                           {"d/m02999.txt", false, ZipReader::kNotFound, ""},
                           {"d/m02999.txt", true, ZipReader::kRead, "member 2999"}},
                          false);
}

// The same for a directory of megabytes that the system caches in huge
// pages, cut inside one of them.
TEST_F(ZipReaderTest, ADirectoryInHugePagesThatShrinksUnderItsMappingIsReadAgain) {
    if (!testsupport::cachesFilesInHugePages(archive("probe")))
        GTEST_SKIP() << "this system does not cache files in huge pages";
    const std::string path = archive("huge-shrinking.zip");
    manyMembers(path, 70000);
    shrinkUnderTheMapping(
        path, fileBytes(path), 68, 40000,
        {{"dir000/member30000.htm", false, ZipReader::kRead, "<html><body>member 30000</body></html>\n"},
         {"dir099/member69999.htm", false, ZipReader::kNotFound, ""},
         {"dir099/member69999.htm", true, ZipReader::kRead, "<html><body>member 69999</body></html>\n"}},
        true);
    std::remove(path.c_str());
}

}  // namespace
