/*
 * Drives the platform file layer against real files: path lookup, opening, reading, writing,
 * copying, moving, removing, mapping, and the fault rules that make a chosen call fail. The
 * fixture gives a test a fresh directory. The test sets up files there mostly through plain
 * streams and system calls, runs the platform calls, then compares results and reasons with what
 * is on disk. Fault rules, the trace, the working directory and the umask belong to the whole
 * process, so a test that changes one has to put it back. Rules count calls by name, so adding or
 * reordering platform calls in a test changes which call fails.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/PageCache.h"

namespace {

// The helpers use std streams and not platform::File, so preparing or checking a file neither uses
// up a fault rule nor depends on the code being tested.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohplatXXXXXX";
        // mkdtemp writes the chosen name over the X's, which is why tmpl is a writable array and
        // not a pointer to a literal.
        dir = mkdtemp(tmpl);
        platform::fault::clear();
    }
    void TearDown() override {
        // Done here as well as in SetUp because a failed ASSERT leaves a test early, possibly with
        // its rules still set.
        platform::fault::clear();
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    // Replaces the whole content but keeps the mode of a file already there, which the mode tests
    // below count on. The stream is a temporary, closed at the end of the statement, so the bytes
    // are in the file when put returns. The directory in rel must exist.
    void put(const std::string& rel, const std::string& bytes) {
        std::ofstream(dir + "/" + rel, std::ios::binary) << bytes;
    }
    // Read as binary so that the CRs of text mode show. A missing file gives an empty string, the
    // same as an empty file.
    std::string get(const std::string& rel) {
        std::ifstream in(dir + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir;
};

TEST_F(PlatformFiles, PathsUseBackslashesDrivesAndCaseFolding) {
    mkdir((dir + "/Help").c_str(), 0777);
    put("Help/Kohelp.CFG", "x");
    // The drive is dropped, backslashes become slashes, and each part is matched without regard to
    // case, then given the spelling on disk: help becomes Help and KOHELP.cfg becomes Kohelp.CFG.
    EXPECT_EQ(platform::hostPath("C:" + dir + "\\help\\KOHELP.cfg"), dir + "/Help/Kohelp.CFG");
    EXPECT_EQ(platform::hostPath(dir + "\\Help\\Kohelp.CFG"), dir + "/Help/Kohelp.CFG");
    // A missing last component keeps the caller's spelling; the existing
    // directory's spelling is reused.
    EXPECT_EQ(platform::hostPath(dir + "\\HELP\\New.toc"), dir + "/Help/New.toc");
    // Here only the text is converted: the drive goes and the separators turn, for a path that
    // need not exist.
    EXPECT_EQ(platform::separatorsToHost("d:\\a\\b"), "/a/b");
}

TEST_F(PlatformFiles, ResolvedPathsAreOneSpellingOfEachName) {
    mkdir((dir + "/real").c_str(), 0777);
    mkdir((dir + "/real/sub").c_str(), 0777);
    ASSERT_EQ(symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);
    char buf[PATH_MAX];
    // The temporary directory may itself be reached through a link, so the expected values start
    // from its real path and not from dir.
    ASSERT_NE(realpath(dir.c_str(), buf), nullptr);
    const std::string real = std::string(buf) + "/real";
    struct Case {
        std::string path, resolved;
    } cases[] = {
        {dir + "/link/sub/x", real + "/sub/x"},            // a link on the way is followed
        {dir + "\\real\\.\\sub\\\\x", real + "/sub/x"},    // separators, "." and empty parts
        {dir + "/real/sub/../sub/x", real + "/sub/x"},     // ".." of directories that exist
        {dir + "/real/new/deeper/../y", real + "/new/y"},  // and of those that do not
        {dir + "/link", std::string(buf) + "/link"},       // the last component is never followed
        {dir + "/link/..", std::string(buf)},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::resolvedPath(c.path.c_str()), c.resolved) << c.path;
    std::string here = platform::currentDirectory();
    // A relative path is resolved from the working directory. That was entered through the link,
    // yet the answer must name the real directory. The old working directory is restored
    // afterwards, since TearDown deletes this one.
    ASSERT_TRUE(platform::changeDirectory((dir + "/link").c_str()));
    EXPECT_EQ(platform::resolvedPath("sub\\x"), real + "/sub/x");
    ASSERT_TRUE(platform::changeDirectory(here.c_str()));
}

TEST_F(PlatformFiles, CaseMatchIsDeterministic) {
    // Three names that differ only in case, so the test needs a file system that tells case apart.
    put("ab.txt", "1");
    put("AB.txt", "2");
    put("Ab.txt", "3");
    // Exact names win; otherwise the byte-wise smallest spelling.
    EXPECT_EQ(platform::hostPath(dir + "/Ab.txt"), dir + "/Ab.txt");
    // No name matches exactly, so all three are candidates. Capitals sort before small letters as
    // bytes, giving AB.txt < Ab.txt < ab.txt, and AB.txt wins whatever order the directory lists
    // them in.
    EXPECT_EQ(platform::hostPath(dir + "/aB.TXT"), dir + "/AB.txt");
}

TEST_F(PlatformFiles, OpenErrorsMapToRuntimeNumbers) {
    platform::Opened missing = platform::File::open((dir + "/missing").c_str(), "rb");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(missing.error().runtime, platform::kErrNoFile);
    EXPECT_TRUE(missing.error().absent());
    // A missing parent directory gives the same number as a missing file, even when opening to
    // write.
    EXPECT_EQ(platform::File::open((dir + "/no/such/dir/x").c_str(), "wb").error().runtime, platform::kErrNoFile);
    // A directory cannot be opened as a file.
    platform::Opened directory = platform::File::open(dir.c_str(), "rb");
    EXPECT_EQ(directory, nullptr);
    // The runtime number is only the general one for system errors; the exact cause survives in
    // the text. On Linux a read-only open(2) of a directory succeeds, so this refusal cannot come
    // from that call alone.
    EXPECT_EQ(directory.error().runtime, platform::kErrSystem);
    EXPECT_EQ(directory.error().text(), std::strerror(EISDIR));
}

TEST_F(PlatformFiles, DescriptorsAreCloseOnExec) {
    put("a", "x");
    std::unique_ptr<platform::File> f = platform::File::open((dir + "/a").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The newest descriptor of the process is the file's.
    int probe = ::open("/dev/null", O_RDONLY);
    // The system hands out the lowest free number, so the probe lands just after the file's: file
    // 5, probe 6, fd 5. This holds only while no lower number is free and nothing else is opened
    // in between.
    int fd = probe - 1;
    ::close(probe);
    // Without the flag, a program started by exec would inherit the open file.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST_F(PlatformFiles, TextModeLineEnds) {
    put("t.txt", "a\r\nb\r\r\nc\rd\r");
    std::unique_ptr<platform::File> f = platform::File::open((dir + "/t.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64];
    size_t n = f->read(buf, sizeof buf);
    // Only a CR directly before an LF is dropped, and only one of them: \r\r\n becomes \r\n. A CR
    // before another character, or as the last byte with nothing after it to look at, stays. The
    // 11 bytes of the file are read as 9.
    EXPECT_EQ(std::string(buf, n), "a\nb\r\nc\rd\r");
    f.reset();

    std::unique_ptr<platform::File> w = platform::File::open((dir + "/w.txt").c_str(), "w");
    ASSERT_NE(w, nullptr);
    // The count is of the caller's bytes, 4, although 6 reach the file once each \n has become
    // \r\n.
    EXPECT_EQ(w->write("x\ny\n", 4), 4u);
    // Closed before the check, so that whatever the file still buffers has been written.
    w.reset();
    EXPECT_EQ(get("w.txt"), "x\r\ny\r\n");
}

TEST_F(PlatformFiles, BinaryReadSeekTell) {
    std::string data(200000, 'q');
    data[150000] = 'Z';
    put("b.bin", data);
    std::unique_ptr<platform::File> f = platform::File::open((dir + "/b.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char c;
    EXPECT_EQ(f->read(&c, 1), 1u);
    EXPECT_EQ(f->tell(), 1);
    EXPECT_TRUE(f->seek(150000, SEEK_SET));
    // The one Z among the q's shows that the byte comes from the new position and not from what
    // was buffered at the start.
    EXPECT_EQ(f->read(&c, 1), 1u);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(f->tell(), 150001);
    EXPECT_TRUE(f->seek(0, SEEK_END));
    EXPECT_EQ(f->tell(), 200000);
    // At the end a read gives 0 bytes without being an error, and atEnd is asked after that read.
    EXPECT_EQ(f->read(&c, 1), 0u);
    EXPECT_TRUE(f->atEnd());
}

TEST_F(PlatformFiles, UpdateModeWritesInPlace) {
    put("u.bin", "0123456789");
    std::unique_ptr<platform::File> f = platform::File::open((dir + "/u.bin").c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    // rb+ keeps the old content: the write replaces bytes 4 and 5, and the read that follows goes
    // on at 6 with no seek between them, which C's own stdio would require.
    EXPECT_TRUE(f->seek(4, SEEK_SET));
    EXPECT_EQ(f->write("ab", 2), 2u);
    char buf[3] = {};
    EXPECT_EQ(f->read(buf, 2), 2u);
    EXPECT_STREQ(buf, "67");
    f.reset();
    EXPECT_EQ(get("u.bin"), "0123ab6789");
}

TEST_F(PlatformFiles, FaultSeamFailsNthOpenAndShortensNthWrite) {
    put("kohelp.cfg", "abc");
    // The arguments are name, first failing call, error and number of failures: open 1 succeeds, 2
    // and 3 fail as locked, 4 succeeds again. The rule matches the last part of the path in any
    // case.
    platform::fault::failOpen("KOHELP.CFG", 2, platform::kErrLocked, 2);
    std::string p = dir + "\\kohelp.cfg";
    std::unique_ptr<platform::File> a = platform::File::open(p.c_str(), "rb");
    EXPECT_NE(a, nullptr);
    a.reset();
    EXPECT_EQ(platform::File::open(p.c_str(), "rb").error().runtime, platform::kErrLocked);
    EXPECT_EQ(platform::File::open(p.c_str(), "rb"), nullptr);
    std::unique_ptr<platform::File> d = platform::File::open(p.c_str(), "rb");
    EXPECT_NE(d, nullptr);
    d.reset();

    // The second write takes only 3 of its 6 bytes. It reports the short count and marks the file
    // as failed, while the bytes of both writes that were taken stay in the file.
    platform::fault::shortWrite("out.bin", 2, 3);
    std::unique_ptr<platform::File> w = platform::File::open((dir + "/out.bin").c_str(), "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write("12345", 5), 5u);
    EXPECT_EQ(w->write("abcdef", 6), 3u);
    EXPECT_TRUE(w->failed());
    w.reset();
    EXPECT_EQ(get("out.bin"), "12345abc");
}

TEST_F(PlatformFiles, CopyKeepsExistingDestinationWhenItFails) {
    put("src", std::string(100000, 's'));
    put("dst", "precious");
    // The rule names the destination, so it has to catch the copy's writes even though dst itself
    // stays untouched until the copy is complete. It applies once, which lets the second copy
    // succeed.
    platform::fault::shortWrite("dst", 1, 10);
    EXPECT_FALSE(platform::copyFile((dir + "/src").c_str(), (dir + "/dst").c_str()));
    EXPECT_EQ(get("dst"), "precious");
    EXPECT_TRUE(platform::copyFile((dir + "/src").c_str(), (dir + "/dst").c_str()));
    EXPECT_EQ(get("dst"), std::string(100000, 's'));
    // No temporary is left behind.
    platform::DirReader r;
    ASSERT_TRUE(r.open(dir.c_str()));
    platform::DirItem item;
    std::set<std::string> names;
    while (r.next(item)) names.insert(item.name);
    // The reader lists "." and ".." too, so they belong to the expected set; any extra name would
    // be a leftover of the failed copy.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "src", "dst"}));
}

TEST_F(PlatformFiles, MoveRefusesExistingTarget) {
    put("a", "1");
    put("b", "2");
    // rename(2) would silently replace b, so moveFile must refuse the existing target itself.
    // replaceFile, used further down, is the call that overwrites.
    EXPECT_FALSE(platform::moveFile((dir + "/a").c_str(), (dir + "/b").c_str()));
    EXPECT_EQ(get("b"), "2");
    EXPECT_TRUE(platform::moveFile((dir + "/a").c_str(), (dir + "/c").c_str()));
    EXPECT_EQ(get("c"), "1");
    EXPECT_FALSE(platform::fileExists((dir + "/a").c_str()));
}

TEST_F(PlatformFiles, DirectoriesAndTempNames) {
    EXPECT_TRUE(platform::makeDirectory((dir + "\\Sub").c_str()));
    EXPECT_TRUE(platform::isDirectory((dir + "/sub").c_str()));
    // Making a directory that exists is a failure, not a success with nothing to do.
    EXPECT_FALSE(platform::makeDirectory((dir + "\\Sub").c_str()));
    std::string t1 = platform::makeTempFile((dir + "\\Sub").c_str(), "kohixl");
    std::string t2 = platform::makeTempFile((dir + "\\Sub").c_str(), "kohixl");
    EXPECT_NE(t1, t2);
    // rfind with position 0 tests for a prefix. The name comes back in the caller's spelling,
    // backslashes included.
    EXPECT_EQ(t1.rfind(dir + "\\Sub\\kohixl", 0), 0u);
    EXPECT_TRUE(platform::isRegularFile(t1.c_str()));
    // The file is really created, empty, so its name is taken and a second call cannot return it.
    EXPECT_EQ(platform::fileSize(t1.c_str()), 0);
    EXPECT_TRUE(platform::removeFile(t1.c_str()));
    EXPECT_TRUE(platform::removeFile(t2.c_str()));
    EXPECT_TRUE(platform::removeDirectory((dir + "/SUB").c_str()));

    std::string start = platform::currentDirectory();
    // Any drive letter is accepted and dropped, so x: leads to the same directory.
    EXPECT_TRUE(platform::changeDirectory(("x:" + dir).c_str()));
    EXPECT_EQ(platform::currentDirectory(), dir);
    EXPECT_TRUE(platform::changeDirectory(start.c_str()));
}

// Uses lstat, so a link is described itself and not its target. Returns the permission bits
// without the file type, and 0 when the path cannot be examined, which a later test uses to show
// that a link is gone.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask can only be read by setting it, so it is changed for a moment and put back; a file
// created by another thread in between would get the wrong mode. With a mask of 022 the result is
// 0666 & ~022 = 0644.
mode_t umaskMode() {
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

TEST_F(PlatformFiles, UniqueFilesAreNewExclusiveAndTakeTheUmaskMode) {
    std::string a, b;
    std::unique_ptr<platform::File> fa = platform::File::createUnique((dir + "\\Sub").c_str(), "kohixl", &a);
    EXPECT_EQ(fa, nullptr);  // no such directory
    mkdir((dir + "/Sub").c_str(), 0777);
    fa = platform::File::createUnique((dir + "\\sub").c_str(), "kohixl", &a);
    std::unique_ptr<platform::File> fb = platform::File::createUnique((dir + "\\sub").c_str(), "kohixl", &b);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(dir + "\\sub\\kohixl", 0), 0u) << a;
    // Six characters follow the prefix and make the name unique.
    EXPECT_EQ(a.size(), (dir + "\\sub\\kohixl").size() + 6);
    EXPECT_EQ(fa->write("abc", 3), 3u);
    fa.reset();
    fb.reset();
    // The returned name says sub, but the file lies in the existing Sub. Only the part after the
    // last backslash is used to find it.
    EXPECT_EQ(get("Sub/" + a.substr(a.rfind('\\') + 1)), "abc");
    // mkstemp creates files with mode 0600; these must get the mode of an ordinarily created file
    // instead.
    EXPECT_EQ(modeOf(platform::hostPath(a)), umaskMode());

    // Beside a file: named after it; the fault seam names it path + tag.
    put("Sub/kohelp.cfg", "x");
    // The rule leaves out the random end of the name, because no test could know it beforehand.
    // The first createBeside succeeds and the second fails.
    platform::fault::failOpen("kohelp.cfg.kohbak", 2, platform::kErrLocked);
    std::string c;
    std::unique_ptr<platform::File> fc = platform::File::createBeside((dir + "/Sub/kohelp.cfg").c_str(), ".kohbak", &c);
    ASSERT_NE(fc, nullptr);
    fc.reset();
    EXPECT_EQ(c.rfind(dir + "/Sub/kohelp.cfg.kohbak", 0), 0u) << c;
    EXPECT_EQ(platform::File::createBeside((dir + "/Sub/kohelp.cfg").c_str(), ".kohbak", &c).error().runtime,
              platform::kErrLocked);
}

TEST_F(PlatformFiles, CopiesKeepTheModeOfTheFileTheyStandFor) {
    put("cfg", "settings");
    chmod((dir + "/cfg").c_str(), 0640);
    std::string backup;
    ASSERT_TRUE(platform::copyBeside((dir + "/cfg").c_str(), ".kohbak", &backup));
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(get(backup.substr(dir.size() + 1)), "settings");
    EXPECT_EQ(modeOf(backup), 0640u);
    // Renamed back over the file, the backup restores it as it was.
    put("cfg", "changed");
    // The mode is changed along with the bytes, so the checks after the replacement show that both
    // come back: 0600 returns to 0640.
    chmod((dir + "/cfg").c_str(), 0600);
    ASSERT_TRUE(platform::replaceFile(backup.c_str(), (dir + "/cfg").c_str()));
    EXPECT_EQ(get("cfg"), "settings");
    EXPECT_EQ(modeOf(dir + "/cfg"), 0640u);

    // A copy over an existing file keeps that file's mode; a new one gets
    // the umask's.
    put("src", "new bytes");
    chmod((dir + "/src").c_str(), 0600);
    // Source and destination differ in mode, 0600 against 0640, so the check tells whose was kept.
    // The copy to fresh below has no file to take a mode from and must not fall back on the
    // source's 0600.
    ASSERT_TRUE(platform::copyFile((dir + "/src").c_str(), (dir + "/cfg").c_str()));
    EXPECT_EQ(get("cfg"), "new bytes");
    EXPECT_EQ(modeOf(dir + "/cfg"), 0640u);
    ASSERT_TRUE(platform::copyFile((dir + "/src").c_str(), (dir + "/fresh").c_str()));
    EXPECT_EQ(modeOf(dir + "/fresh"), umaskMode());
}

TEST_F(PlatformFiles, AttributesAreNeverCopiedThroughALink) {
    put("model", "m");
    chmod((dir + "/model").c_str(), 0604);
    put("target", "t");
    chmod((dir + "/target").c_str(), 0600);
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    // chmod follows links, so the call has to refuse a link as destination or it would change
    // target, which was never named.
    EXPECT_FALSE(platform::copyFileAttributes((dir + "/model").c_str(), (dir + "/link").c_str()));
    EXPECT_EQ(modeOf(dir + "/target"), 0600u);
    EXPECT_TRUE(platform::isSymbolicLink((dir + "/link").c_str()));
    EXPECT_FALSE(platform::isSymbolicLink((dir + "/target").c_str()));
    EXPECT_TRUE(platform::copyFileAttributes((dir + "/model").c_str(), (dir + "/target").c_str()));
    EXPECT_EQ(modeOf(dir + "/target"), 0604u);
}

TEST_F(PlatformFiles, RemoveTreeRemovesLinksAsLinks) {
    mkdir((dir + "/outside").c_str(), 0777);
    put("outside/keep.txt", "keep");
    mkdir((dir + "/tree").c_str(), 0777);
    mkdir((dir + "/tree/sub").c_str(), 0777);
    put("tree/a.ixd", "a");
    put("tree/sub/b.ixd", "b");
    // Both links point out of the tree. A removal that followed either of them would delete
    // keep.txt.
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/tree/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/outside/keep.txt").c_str(), (dir + "/tree/sub/filelink").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/toplink").c_str()), 0);

    // A link named as the tree goes as a link; its target stays.
    EXPECT_TRUE(platform::removeTree((dir + "\\toplink").c_str()));
    // lstat asks about the link itself; a call that follows links would describe outside, which is
    // meant to remain.
    EXPECT_EQ(modeOf(dir + "/toplink"), 0u);
    EXPECT_TRUE(platform::removeTree((dir + "\\TREE").c_str()));
    EXPECT_FALSE(platform::fileExists((dir + "/tree").c_str()));
    EXPECT_EQ(get("outside/keep.txt"), "keep");
    EXPECT_TRUE(platform::removeTree((dir + "/tree").c_str()));  // already gone
}

TEST_F(PlatformFiles, FaultTraceListsEveryKindOfEvent) {
    // From here on each counted call adds a line to the trace, so the order of the calls below is
    // the order of the expected text.
    platform::fault::traceTo(dir + "/trace");
    const std::string out = dir + "\\out.bin";
    std::unique_ptr<platform::File> w = platform::File::open(out.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    w->write("12", 2);
    w->sync();
    w.reset();
    std::string made;
    // The returned file is a temporary that closes at the end of this statement, hence a create
    // line and a close line. Both show path and tag without the random part.
    EXPECT_NE(platform::File::createBeside(out.c_str(), ".kohnew", &made), nullptr);
    std::unique_ptr<platform::File> r = platform::File::open(out.c_str(), "rb");
    char buf[8];
    r->read(buf, sizeof buf);  // a read of the system, and the end
    r.reset();                 // read only: its close is not counted
    platform::linkFile(out.c_str(), (dir + "/second").c_str());
    platform::isRegularFile(out.c_str());
    platform::makeDirectory((dir + "/d").c_str());
    platform::syncDirectory((dir + "/d").c_str());
    // A rename is traced under its new name, while the link above is traced under the existing
    // file's name.
    platform::replaceFile((dir + "/second").c_str(), (dir + "/d/moved").c_str());
    platform::moveFile((dir + "/d/moved").c_str(), (dir + "/d/again").c_str());
    platform::DirReader list;
    ASSERT_TRUE(list.open((dir + "/d").c_str()));
    platform::DirItem item;
    // Listing d gives one open of the directory and one stat of again; "." and ".." add no line.
    while (list.next(item)) {
    }
    list.close();
    platform::removeFile((dir + "/d/again").c_str());
    platform::removeDirectory((dir + "/d").c_str());
    // An empty name ends the trace, so the file is complete before it is read.
    platform::fault::traceTo("");
    const std::string d = dir + "/d";
    EXPECT_EQ(get("trace"), "open " + out + "\nwrite " + out + "\nfsync " + out + "\nclose " + out + "\ncreate " + out +
                                ".kohnew\nclose " + out + ".kohnew\nopen " + out + "\nread " + out + "\nread " + out +
                                "\nlink " + out + "\nstat " + out + "\nmkdir " + d + "\ndirsync " + d + "\nrename " +
                                d + "/moved\nrename " + d + "/again\nopen " + d + "\nstat " + d + "/again\nunlink " +
                                d + "/again\nunlink " + d + "\n");
}

// Each call fails at its nth time with the error of the rule, and the
// calls before and after it succeed; the failure carries the system's text.
TEST_F(PlatformFiles, FaultSeamFailsEveryKindOfCall) {
    using platform::fault::Call;
    put("f", "bytes");
    mkdir((dir + "/d").c_str(), 0777);
    const std::string f = dir + "/f";
    struct Case {
        Call call;
        const char* name;
        std::function<platform::SystemError()> act;  // the call's failure (none: it succeeded)
    };
    auto of = [](const platform::Outcome& o) { return o.error(); };
    // A file open read-only keeps its own position and asks the system only for the end, so its
    // case below seeks with SEEK_END, while the rb+ case can use SEEK_SET.
    auto seek = [](platform::File& file, long to, int origin) {
        return file.seek(to, origin) ? platform::SystemError() : file.failure();
    };
    // Linking to an existing name fails by itself, so each call needs a new one: l1, l2, l3.
    int made = 0;
    std::vector<Case> cases = {
        {Call::kSync, "f", [&] { return of(platform::File::open(f.c_str(), "rb+")->sync()); }},
        {Call::kClose, "f",
         [&] {
             // Closed explicitly, because a destructor could not return the failure.
             std::unique_ptr<platform::File> file = platform::File::open(f.c_str(), "rb+");
             return file->close() ? platform::SystemError() : file->failure();
         }},
        {Call::kDirectorySync, "d", [&] { return of(platform::syncDirectory((dir + "/d").c_str())); }},
        {Call::kLink, "f",
         [&] { return of(platform::linkFile(f.c_str(), (dir + "/l" + std::to_string(++made)).c_str())); }},
        {Call::kUnlink, "gone",
         [&] {
             // Made again before each removal, since the previous one may have succeeded.
             put("gone", "");
             return of(platform::removeFile((dir + "/gone").c_str()));
         }},
        {Call::kUnlink, "e",
         [&] {
             mkdir((dir + "/e").c_str(), 0777);
             return of(platform::removeDirectory((dir + "/e").c_str()));
         }},
        {Call::kMakeDirectory, "m",
         [&] {
             // Removes what the previous call made, so makeDirectory always starts without m. The
             // first time there is nothing to remove, and that error is ignored.
             rmdir((dir + "/m").c_str());
             return of(platform::makeDirectory((dir + "/m").c_str()));
         }},
        {Call::kStat, "f", [&] { return platform::examinePath(f.c_str()).error; }},
        {Call::kStat, "f", [&] { return platform::examineName(f.c_str()).error; }},
        {Call::kLock, "f", [&] { return of(platform::File::open(f.c_str(), "rb+")->tryLock()); }},
        {Call::kSeek, "f", [&] { return seek(*platform::File::open(f.c_str(), "rb+").get(), 2, SEEK_SET); }},
        {Call::kSeek, "f", [&] { return seek(*platform::File::open(f.c_str(), "rb").get(), 0, SEEK_END); }},
        {Call::kFlush, "stdout",
         [&] {
             // This file is not opened anew for each call, so the third flush has to succeed on an
             // object whose second flush failed.
             platform::File& out = platform::File::standardOutput();
             return out.flush() ? platform::SystemError() : out.failure();
         }},
    };
    for (const Case& c : cases) {
        platform::fault::clear();
        // Each case runs three times: the first call succeeds, the second fails, the third
        // succeeds again. The clear before it drops the previous case's rule.
        platform::fault::failCall(c.call, c.name, 2);
        std::string what = std::string(c.name) + " " + std::to_string(static_cast<int>(c.call));
        EXPECT_FALSE(c.act().failed()) << what;
        platform::SystemError failure = c.act();
        EXPECT_EQ(failure.runtime, platform::kErrSystem) << what;
        EXPECT_EQ(failure.text(), std::strerror(EIO)) << what;
        EXPECT_FALSE(c.act().failed()) << what;
    }
    // A missing file is not a failure to examine it.
    platform::fault::clear();
    platform::PathAnswer none = platform::examinePath((dir + "/none").c_str());
    EXPECT_EQ(none.presence, platform::Presence::kAbsent);
    EXPECT_FALSE(none.error.failed());
}

// A question about a path answers present, absent, or that it could not
// tell, with its own reason; a file keeps the reason of its first failure,
// whatever the calls after it leave.
TEST_F(PlatformFiles, AnswersCarryTheirOwnReason) {
    put("f", "bytes");
    const std::string f = dir + "/f";
    platform::PathAnswer there = platform::examinePath(f.c_str());
    EXPECT_EQ(there.presence, platform::Presence::kPresent);
    EXPECT_TRUE(there.regular);
    EXPECT_EQ(there.size, 5);
    EXPECT_EQ(platform::examinePath((dir + "/none").c_str()).presence, platform::Presence::kAbsent);
    // A path below a regular file cannot exist, so the answer is absent and not unknown.
    EXPECT_EQ(platform::examinePath((dir + "/f/below").c_str()).presence, platform::Presence::kAbsent);
    platform::fault::failCall(platform::fault::Call::kStat, "f", 1);
    platform::PathAnswer unknown = platform::examinePath(f.c_str());
    EXPECT_EQ(unknown.presence, platform::Presence::kUnknown);
    EXPECT_EQ(unknown.error.text(), std::strerror(EIO));
    platform::fault::clear();
    platform::fault::failCall(platform::fault::Call::kRead, "f", 1);
    std::unique_ptr<platform::File> in = platform::File::open(f.c_str(), "rb");
    char b[8];
    EXPECT_EQ(in->readAt(0, b, sizeof b), 0u);
    // Another call fails with a different reason between the failed read and the checks. The first
    // file must still report its own EIO.
    EXPECT_TRUE(platform::File::open((dir + "/none").c_str(), "rb").error().absent());
    EXPECT_TRUE(in->failed());
    EXPECT_EQ(in->failure().runtime, platform::kErrSystem);
    EXPECT_EQ(in->failure().text(), std::strerror(EIO));
}

TEST_F(PlatformFiles, AFaultRuleNamesFilesMadeUnderRandomNames) {
    put("main.toc", "m");
    put("main.toc.kohbakab12cd", "k");
    put("other.kohbakab12cd", "o");
    // The star stands for the random end of the name. The last argument, 0, sets no limit on the
    // failures: both questions about the backup below fail, while main.toc and other.kohbakab12cd
    // do not match.
    platform::fault::failCall(platform::fault::Call::kStat, "MAIN.TOC.kohbak*", 1, platform::kErrSystem, 0);
    EXPECT_TRUE(platform::fileExists((dir + "/main.toc").c_str()));
    EXPECT_TRUE(platform::fileExists((dir + "/other.kohbakab12cd").c_str()));
    // fileExists can only say yes or no, so a file that could not be examined counts as not there;
    // examinePath tells the two apart.
    EXPECT_FALSE(platform::fileExists((dir + "\\main.toc.kohbakab12cd").c_str()));
    EXPECT_EQ(platform::examinePath((dir + "\\main.toc.kohbakab12cd").c_str()).error.runtime, platform::kErrSystem);
}

TEST_F(PlatformFiles, AFailedReadIsNotTheEndOfTheFile) {
    put("big", std::string(200000, 'b'));
    const std::string big = dir + "/big";
    for (const char* mode : {"rb", "r", "rb+"}) {
        platform::fault::clear();
        platform::fault::failCall(platform::fault::Call::kRead, "big", 2);
        std::unique_ptr<platform::File> in = platform::File::open(big.c_str(), mode);
        ASSERT_NE(in, nullptr);
        std::string got(200000, '\0');
        // The small first read succeeds, so the error meets a reader that already holds good
        // bytes.
        size_t n = in->read(&got[0], 100);
        EXPECT_EQ(n, 100u) << mode;
        size_t total = n;
        // The failed read gives less than was asked for; the reader stops there.
        while (!in->failed() && (n = in->read(&got[total], got.size() - total)) > 0) total += n;
        EXPECT_LT(total, got.size()) << mode;
        EXPECT_TRUE(in->failed()) << mode;
        EXPECT_FALSE(in->atEnd()) << mode;
    }
    // A copy whose source cannot be read leaves the destination as it was.
    put("dst", "precious");
    platform::fault::clear();
    // With no limit on the failures the rule covers both copyFile and copyBeside below.
    platform::fault::failCall(platform::fault::Call::kRead, "big", 2, platform::kErrSystem, 0);
    EXPECT_FALSE(platform::copyFile(big.c_str(), (dir + "/dst").c_str()));
    EXPECT_EQ(get("dst"), "precious");
    // Starts with a value so the check shows that a failed copy empties the name and does not
    // merely leave it alone.
    std::string copy = "unset";
    EXPECT_FALSE(platform::copyBeside(big.c_str(), ".kohbak", &copy));
    EXPECT_EQ(copy, "");
    // A copy whose written file cannot be closed is no copy either.
    platform::fault::clear();
    // A write error may show only at the close, so the copy must not replace dst before the close
    // has succeeded.
    platform::fault::failCall(platform::fault::Call::kClose, "dst", 1);
    EXPECT_FALSE(platform::copyFile(big.c_str(), (dir + "/dst").c_str()));
    EXPECT_EQ(get("dst"), "precious");
}

TEST_F(PlatformFiles, ADirectoryThatCannotBeReadToItsEndSaysSo) {
    mkdir((dir + "/d").c_str(), 0777);
    for (const char* name : {"a", "b", "c"}) put(std::string("d/") + name, name);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/d/dangling").c_str()), 0);
    // Sets *failed only when the directory could be opened. If it could not, the set is empty and
    // the flag keeps its old value.
    auto items = [&](bool* failed) {
        platform::DirReader reader;
        std::set<std::string> names;
        if (!reader.open((dir + "\\d").c_str())) return names;
        platform::DirItem item;
        while (reader.next(item)) names.insert(item.name);
        *failed = reader.failed();
        return names;
    };
    // Starts as true, so the check for false proves that the reader's own answer was stored.
    bool failed = true;
    EXPECT_EQ(items(&failed), (std::set<std::string>{".", "..", "a", "b", "c"}));  // no dangling link
    EXPECT_FALSE(failed);
    platform::fault::failCall(platform::fault::Call::kStat, "d/b", 1);
    // How many names come before b depends on the order of the directory, so only an incomplete
    // list can be expected.
    EXPECT_LT(items(&failed).size(), 5u);
    EXPECT_TRUE(failed);
    platform::fault::failOpen("d", 1, platform::kErrSystem);
    EXPECT_TRUE(items(&failed).empty());
}

TEST_F(PlatformFiles, ARemovalInsideATreeFailsTheRemoval) {
    mkdir((dir + "/tree").c_str(), 0777);
    put("tree/a", "a");
    put("tree/b", "b");
    // The rule gives the directory as well as the name. It applies once, so the second removeTree
    // can finish what the first left.
    platform::fault::failCall(platform::fault::Call::kUnlink, "tree/b", 1);
    platform::Outcome removed = platform::removeTree((dir + "/tree").c_str());
    EXPECT_FALSE(removed);
    EXPECT_EQ(removed.error().runtime, platform::kErrSystem);
    EXPECT_EQ(get("tree/b"), "b");
    EXPECT_TRUE(platform::removeTree((dir + "/tree").c_str()));
    EXPECT_FALSE(platform::fileExists((dir + "/tree").c_str()));
}

// Whether a directory could be entered is told without entering it, with
// the reason it could not.
TEST_F(PlatformFiles, WhetherADirectoryCanBeEnteredIsToldWithoutEnteringIt) {
    mkdir((dir + "/open").c_str(), 0777);
    mkdir((dir + "/shut").c_str(), 0777);
    put("file", "x");
    // Without the x bit the names of the directory can still be read, but it cannot be entered.
    chmod((dir + "/shut").c_str(), 0600);
    std::string here = platform::currentDirectory();
    EXPECT_TRUE(platform::canEnterDirectory((dir + "\\open").c_str()));
    EXPECT_TRUE(platform::canEnterDirectory((dir + "/OPEN").c_str()));  // found as a name is
    EXPECT_EQ(platform::canEnterDirectory((dir + "/file").c_str()).error().code, ENOTDIR);
    EXPECT_TRUE(platform::canEnterDirectory((dir + "/none").c_str()).error().absent());
    // Root is not held back by the permission bits, so the refusal can only be checked as another
    // user.
    if (geteuid() != 0) {
        EXPECT_EQ(platform::canEnterDirectory((dir + "/shut").c_str()).error().code, EACCES);
    }
    EXPECT_EQ(platform::currentDirectory(), here);
    chmod((dir + "/shut").c_str(), 0700);
}

// Copies every byte and so touches every page of the mapping; a page that is gone faults here and
// not in the test's comparison.
std::string mappedBytes(const platform::Mapping& m) {
    return std::string(reinterpret_cast<const char*>(m.data()), m.size());
}

// Mapped bytes are the file's. A file that shrinks under its mapping is no
// fault: the bytes gone read as 0 and the mapping says it is lost, whether
// whole pages went (a fault) or the end of one (no fault, the length
// tells). Only the mappings made here are handled so: a byte gone from
// another mapping still ends the process.
TEST_F(PlatformFiles, MappedBytesAndAFileThatShrinksUnderThem) {
    std::string bytes;
    // Five pages of letters and no zero byte, so a 0 read later can only stand for a byte that is
    // gone.
    for (int i = 0; i < 5 * 4096; ++i) bytes += static_cast<char>('a' + i % 26);
    const std::string path = dir + "/mapped";
    // Writes the file in full again each time, because the round before has cut it.
    auto open = [&] {
        put("mapped", bytes);
        return platform::File::open(path.c_str(), "rb").take();
    };
    std::unique_ptr<platform::File> in = open();
    ASSERT_NE(in, nullptr);
    // mmap starts only at a page, and 5000 is not a multiple of 4096, so data() has to point 904
    // bytes into the page at 4096.
    platform::Mapping m = in->map(5000, 3 * 4096);
    ASSERT_TRUE(m);
    EXPECT_EQ(mappedBytes(m), bytes.substr(5000, 3 * 4096));
    EXPECT_FALSE(m.lost());
    // Moved, the mapping is the same bytes; the one moved from is empty.
    platform::Mapping moved = std::move(m);
    EXPECT_FALSE(m);
    EXPECT_FALSE(m.lost());
    EXPECT_EQ(mappedBytes(moved), bytes.substr(5000, 3 * 4096));

    // Mapped: the file's pages from 4096 to 20480, of which bytes 5000 to
    // 17288 were asked for. Cut at 8192 or 0, whole pages of them are gone
    // (a read faults); cut at 17000 or 17287, only the end of the last one.
    for (off_t length : {8192, 17000, 17287, 0}) {
        in = open();
        platform::Mapping cut = in->map(5000, 3 * 4096);
        ASSERT_TRUE(cut);
        ASSERT_EQ(::truncate(path.c_str(), length), 0);
        // Bytes at or past the cut become 0. Cut at 17287, only the last one does: i = 12287 is
        // file offset 17287.
        std::string expected = bytes.substr(5000, 3 * 4096);
        for (size_t i = 0; i < expected.size(); ++i)
            if (5000 + static_cast<off_t>(i) >= length) expected[i] = '\0';
        EXPECT_EQ(mappedBytes(cut), expected) << length;
        // The second read finds the pages as the handled fault left them and must give the same
        // bytes.
        EXPECT_EQ(mappedBytes(cut), expected) << length << " again";
        EXPECT_TRUE(cut.lost()) << length;
    }
    // Cut past the bytes mapped: nothing of them is lost.
    in = open();
    platform::Mapping whole = in->map(5000, 3 * 4096);
    // 5000 + 12288 = 17288 is the offset just past the last mapped byte, so this cut is the
    // nearest one that loses nothing.
    ASSERT_EQ(::truncate(path.c_str(), 5000 + 3 * 4096), 0);
    EXPECT_EQ(mappedBytes(whole), bytes.substr(5000, 3 * 4096));
    EXPECT_FALSE(whole.lost());

    // A mapping not made here.
    put("mapped", bytes);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* other = ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(other, MAP_FAILED);
    // Leaves one page of three, so offset 8192 lies in a page the file no longer has.
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    // The read runs in a child process, as it is expected to kill it. volatile keeps the compiler
    // from dropping the unused read, and exit(0) is reached only if the read went through, which
    // the check counts as a failure.
    EXPECT_EXIT(
        {
            volatile unsigned char c = static_cast<const unsigned char*>(other)[8192];
            (void)c;
            std::exit(0);
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
    ::munmap(other, 3 * 4096);

    // What cannot be mapped is no mapping, and leaves the file sound; a read
    // the fault seam fails fails the file.
    in = open();
    EXPECT_FALSE(in->map(0, 0));
    EXPECT_FALSE(in->failed());
    // Mapping counts as a read for the fault rules, so a kRead rule makes map fail, and unlike an
    // empty range this marks the file as failed.
    platform::fault::failCall(platform::fault::Call::kRead, "mapped", 1);
    EXPECT_FALSE(in->map(0, 4096));
    EXPECT_TRUE(in->failed());
    put("text", "text");
    std::unique_ptr<platform::File> text = platform::File::open((dir + "/text").c_str(), "r").take();
    ASSERT_NE(text, nullptr);
    // Text mode drops bytes while reading, so the bytes on disk are not those a read would give;
    // such a file yields no mapping.
    EXPECT_FALSE(text->map(0, 4));
}

// A mapping of a huge page (2 MB) or more asks the system for huge pages;
// a smaller one, and no mapping, is left as it is.
TEST_F(PlatformFiles, AMappingOfAHugePageOrMorePrefersHugePages) {
    put("huge", std::string(size_t{5} << 20, 'h'));
    std::unique_ptr<platform::File> in = platform::File::open((dir + "/huge").c_str(), "rb").take();
    ASSERT_NE(in, nullptr);
    // 2 MB is 2097152 bytes. The small one is 5000 shorter and, even with its start rounded down
    // to 4096, ends at 2097152 and so stays below a huge page.
    platform::Mapping large = in->map(5000, size_t{2} << 20), small = in->map(5000, (size_t{2} << 20) - 5000);
    ASSERT_TRUE(large && small);
    ASSERT_TRUE(testsupport::mappingPagesAt(large.data()).found);
    // Checked before the call, so that the advice seen afterwards is known to come from
    // preferHugePages.
    EXPECT_FALSE(testsupport::mappingPagesAt(large.data()).hugeAdvised);
    large.preferHugePages();
    small.preferHugePages();
    platform::Mapping().preferHugePages();
    EXPECT_TRUE(testsupport::mappingPagesAt(large.data()).hugeAdvised);
    EXPECT_FALSE(testsupport::mappingPagesAt(small.data()).hugeAdvised);
}

}  // namespace
