/*
 * Tests FileList against real directory trees, and the entry chain with entries made by hand. The
 * fixture tests build a tree on disk, scan it, and compare the whole listing or read it through
 * the cursors. Expected names join directory and name with a backslash, whatever the separator on
 * disk. The last test touches no files and checks how inserting and searching behave.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/FileList.h"
#include "platform/file.h"

namespace {

// Gives each test a temporary directory of its own and removes it afterwards. Paths passed to file
// and dir are relative to it, and a parent directory has to be made before anything inside it.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohflXXXXXX";
        root = mkdtemp(tmpl);
    }
    void TearDown() override { (void)std::system(("rm -rf '" + root + "'").c_str()); }
    void file(const std::string& rel, const std::string& bytes = "x") {
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
    }
    void dir(const std::string& rel) { ASSERT_EQ(mkdir((root + "/" + rel).c_str(), 0755), 0); }
    // The tree most tests use: mixed case, a dot-file, nested directories.
    void mixedTree() {
        file("b.txt");
        file("A.txt");
        file("a.txt");
        file(".hidden");
        file("index.htm", "12345");
        file("INDEX2.HTM");
        dir("sub");
        file("sub/x.c");
        file("sub/Index3.htm");
        dir("sub/deeper");
        file("sub/deeper/y.h");
        dir("Zdir");
        dir(".git");
    }
    // "name" or "directory\name" of each entry, kind marked "/" for directories.
    static std::vector<std::string> listing(const FileList& list) {
        // Follows the links instead of the cursors, so it works on a const list and leaves the
        // cursors where they were.
        std::vector<std::string> out;
        for (FileListEntry* e = list.firstEntry(); e; e = e->next()) {
            std::unique_ptr<char[]> p = e->getItem()->fullPath();
            out.push_back(std::string(p.get()) + (e->kind() == FileListEntry::kDirectory ? "/" : ""));
        }
        return out;
    }
    std::string root;
};

using Names = std::vector<std::string>;

TEST_F(FileListTest, FilesBeforeDirectoriesAndEachDirectoryFollowedByItsEntries) {
    file("b.txt");
    file("A.txt");
    dir("sub");
    file("sub/x.c");
    dir("Zdir");
    Names expected{"A.txt", "b.txt", "sub/", "sub\\x.c", "Zdir/"};
    FileList both(root.c_str(), "*.*", FileList::kBoth, 1, 0);
    EXPECT_EQ(listing(both), expected);
    // Files only, with depth: directories are still listed and descended into.
    FileList files(root.c_str(), nullptr, FileList::kFiles, 1, 0);
    // The constructor widens kFiles to kBoth when there is depth to descend, hence the same
    // listing as above.
    EXPECT_EQ(listing(files), expected);
    EXPECT_EQ(files.fileCount(), 3);
    EXPECT_EQ(files.directoryCount(), 2);
    EXPECT_EQ(files.entryCount(), 5);
}

TEST_F(FileListTest, MixedCaseDotFilesAndNestedDirectories) {
    mixedTree();
    // In the lower-cased order a dot (46) sorts before the digit 2 (50), which puts index.htm
    // ahead of INDEX2.HTM, and before letters, which puts .hidden and .git first among their kind.
    FileList list(root.c_str(), "*.*", FileList::kBoth, 2, 1);
    // Names equal but for case keep the order of their bytes.
    EXPECT_EQ(listing(list), (Names{".hidden", "A.txt", "a.txt", "b.txt", "index.htm", "INDEX2.HTM", ".git/", "sub/",
                                    "sub\\Index3.htm", "sub\\x.c", "sub\\deeper/", "sub\\deeper\\y.h", "Zdir/"}));
    FileItem* index = list.firstEntry()->find("index.htm", FileListEntry::kFile, false)->getItem();
    EXPECT_EQ(index->size, 5u);
    EXPECT_TRUE(index->isFile);
    // Entries of the outermost directory carry no directory, so their full path is the bare name.
    EXPECT_EQ(index->directory, nullptr);
    // One level only.
    FileList flat(root.c_str(), "*.*", FileList::kBoth, 0, 1);
    // Six files and three directories at the top level; nothing inside sub is counted at depth 0.
    EXPECT_EQ(flat.entryCount(), 9);
    FileList dirs(root.c_str(), "*.*", FileList::kDirectories, 0, 1);
    EXPECT_EQ(listing(dirs), (Names{".git/", "sub/", "Zdir/"}));
}

TEST_F(FileListTest, PatternsApplyToFilesOnlyWithoutCase) {
    mixedTree();
    // Both the pattern and the names are lowered for matching. x.c is dropped by the pattern,
    // while sub\deeper is listed because directories are exempt, though depth 1 does not enter it.
    FileList list(root.c_str(), "*.HTM", FileList::kBoth, 1, 0);
    EXPECT_EQ(listing(list),
              (Names{"index.htm", "INDEX2.HTM", ".git/", "sub/", "sub\\Index3.htm", "sub\\deeper/", "Zdir/"}));
    // The question mark stands for exactly one character, so only names of one letter before .txt
    // match.
    FileList one(root.c_str(), "?.txt", FileList::kFiles, 0, 0);
    EXPECT_EQ(listing(one), (Names{"A.txt", "a.txt", "b.txt"}));
}

TEST_F(FileListTest, TheCurrentDirectoryIsRestored) {
    mixedTree();
    std::string before = platform::currentDirectory();
    { FileList list(root.c_str(), "*.*", FileList::kBoth, 3, 0); }
    EXPECT_EQ(platform::currentDirectory(), before);
    // A missing directory leaves the chain empty and the cursors null, so reading yields null at
    // once.
    FileList missing((root + "/none").c_str(), "*.*", FileList::kBoth, 1, 0);
    EXPECT_EQ(missing.firstEntry(), nullptr);
    EXPECT_EQ(missing.nextFile(true), nullptr);
    EXPECT_EQ(platform::currentDirectory(), before);
    // A negative depth and a null directory both make the constructor return before it looks at
    // the disk.
    FileList negative(root.c_str(), "*.*", FileList::kBoth, -1, 0);
    EXPECT_EQ(negative.entryCount(), 0);
    FileList none(nullptr, "*.*", FileList::kBoth, 0, 0);
    EXPECT_EQ(none.entryCount(), 0);
}

// A directory named through a link is listed as entering it would list it,
// its subdirectories with it; the scan leaves the current directory alone.
TEST_F(FileListTest, ADirectoryNamedThroughALinkIsListed) {
    dir("target");
    file("target/a.ixd");
    dir("target/sub");
    file("target/sub/b.ixd");
    ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/linked").c_str()), 0);
    std::string before = platform::currentDirectory();
    FileList list((root + "/linked").c_str(), "*.*", FileList::kBoth, 1, 0);
    EXPECT_FALSE(list.failed());
    EXPECT_EQ(list.fileCount(), 2);
    // Names are relative to the resolved path of the outermost directory, so neither linked nor
    // target shows up in them.
    Names files;
    while (FileItem* item = list.nextItem(1, true)) files.push_back(std::unique_ptr<char[]>(item->fullPath()).get());
    EXPECT_EQ(files, (Names{"a.ixd", "sub\\b.ixd"}));
    EXPECT_EQ(platform::currentDirectory(), before);
}

TEST_F(FileListTest, Cursors) {
    mixedTree();
    FileList list(root.c_str(), "*.*", FileList::kBoth, 0, 0);
    Names files, dirs;
    while (std::unique_ptr<char[]> n = list.nextFile(true)) files.push_back(n.get());
    EXPECT_EQ(files, (Names{".hidden", "A.txt", "a.txt", "b.txt", "index.htm", "INDEX2.HTM"}));
    // Without advance the cursor stays put, so the loop that follows starts with .git again.
    EXPECT_STREQ(list.nextDirectory(false).get(), ".git");
    while (std::unique_ptr<char[]> n = list.nextDirectory(true)) dirs.push_back(n.get());
    EXPECT_EQ(dirs, (Names{".git", "sub", "Zdir"}));
    // The loop ran the directory cursor off the end. This brings back that cursor alone; the file
    // cursor stays at its end, as checked below.
    list.rewindDirectories();
    EXPECT_STREQ(list.nextItem(2, true)->name.get(), ".git");
    EXPECT_STREQ(list.nextItem(2, false)->name.get(), "sub");
    // The general cursor has not been moved by the file and directory loops, so it still stands on
    // the first entry.
    EXPECT_STREQ(list.nextItem(3, true)->name.get(), ".hidden");
    EXPECT_STREQ(list.nextItem(3, true)->name.get(), "A.txt");
    EXPECT_EQ(list.nextItem(1, false), nullptr);  // the file cursor is at the end
    list.rewind();
    EXPECT_STREQ(list.nextItem(1, false)->name.get(), ".hidden");
}

TEST(FileListEntryTest, FindAndChains) {
    auto make = [](const char* name, int kind) {
        auto item = std::make_unique<FileItem>();
        item->name.reset(new char[std::strlen(name) + 1]);
        std::strcpy(item->name.get(), name);
        return std::make_unique<DirectoryEntry>(std::move(item), kind);
    };
    // The chain's entries are owned here; the links only point.
    std::unique_ptr<FileListEntry> owners[] = {make("B.htm", 1), make("dir", 2), make("a.htm", 1), make("c.htm", 1)};
    FileListEntry *b = owners[0].get(), *d = owners[1].get(), *a = owners[2].get(), *c = owners[3].get();
    // The chain grows from b, d to a, b, d and then to a, b, c, d. The last two calls insert in
    // front: a before the first entry of b's chain, c directly before d.
    b->insertAfter(d);
    b->insertAtFront(a);
    d->insertBefore(c);
    EXPECT_EQ(d->first(), a);
    EXPECT_EQ(a->last(), d);
    EXPECT_EQ(a->next(), b);
    EXPECT_EQ(b->next(), c);
    EXPECT_EQ(a->nextOfKind(2), d);
    // Without folding the case must match exactly, and the stored name is B.htm.
    EXPECT_EQ(a->find("b.htm", 1, false), nullptr);
    EXPECT_EQ(a->find("b.htm", 1, true), b);
    // The name is there, but as kind 2, so a search for files passes over it.
    EXPECT_EQ(a->find("dir", 1, true), nullptr);
    EXPECT_EQ(c->find("a.htm", 1, false), nullptr);  // searches from the entry on
    EXPECT_STREQ(d->getName().get(), "dir");
    auto second = std::make_unique<FileItem>();
    // The raw pointer is taken before the move, to check afterwards that the entry holds this very
    // item and not a copy.
    FileItem* secondItem = second.get();
    d->setSecondItem(std::move(second));
    EXPECT_EQ(d->getSecondItem(), secondItem);
}

}  // namespace
