/*
 * Checks that makeFullNames gives every entry the same path that nextPath builds, using a small
 * tree in a temporary directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/FileList.h"

namespace {

TEST(FileListCgi, FullNamesAndPathsBelowTheListingDirectory) {
    // mkdtemp writes the name it chose over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/kohflcXXXXXX";
    std::string root = mkdtemp(tmpl);
    ASSERT_EQ(mkdir((root + "/proj").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/proj/src").c_str(), 0755), 0);
    std::ofstream(root + "/readme.txt") << "r";
    std::ofstream(root + "/proj/app.bpj") << "p";
    std::ofstream(root + "/proj/src/Main.cpp") << "m";
    {
        // Depth 2 is just enough: proj is expanded at the first level and src at the second.
        FileList list(root.c_str(), "*.*", FileList::kBoth, 2, 1);
        std::vector<std::string> paths;
        while (std::unique_ptr<char[]> p = list.nextPath(true)) paths.push_back(p.get());
        EXPECT_EQ(paths, (std::vector<std::string>{"readme.txt", "proj", "proj\\app.bpj", "proj\\src",
                                                   "proj\\src\\Main.cpp"}));
        list.makeFullNames();
        // nextPath left the general cursor at the end, and nextItem with kind 3 reads that same
        // cursor.
        list.rewind();
        std::vector<std::string> names;
        while (FileItem* item = list.nextItem(3, true)) names.push_back(item->name.get());
        EXPECT_EQ(names, paths);
    }
    (void)std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
