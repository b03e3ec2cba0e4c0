/*
 * Checks the parts of ComponentInfo that need no real archive: the empty start state, ownership of
 * the reader, and deletion of the navigation database in a temporary directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "configtool/component/ComponentInfo.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/FileAccess.h"

namespace {

TEST(ComponentInfoTest, StartsEmptyWithoutAnArchive) {
    ComponentInfo c;
    EXPECT_EQ(c.zip(), nullptr);
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(c.directory, "");
    EXPECT_EQ(c.indexName, "");
    EXPECT_EQ(c.workingDirectory, "");
    EXPECT_FALSE(c.inReadOnlyDirectory);
    // A record made from a configuration entry stores NULL; destroying it
    // closes nothing.
    c.setZip(nullptr);
    EXPECT_EQ(c.zip(), nullptr);
}

TEST(ComponentInfoTest, OwnsItsReader) {
    ComponentInfo c;
    // No such file is needed, since the test only asks the reader for the path it was given.
    c.setZip(std::make_unique<ZipReader>(diskFiles(), "/nowhere/a.zip"));
    EXPECT_STREQ(c.zip()->path(), "/nowhere/a.zip");
    c.setZip(std::make_unique<ZipReader>(diskFiles(),
                                         "/nowhere/b.zip"));  // the first is destroyed (the leak checker sees to it)
    EXPECT_STREQ(c.zip()->path(), "/nowhere/b.zip");
}

TEST(ComponentInfoTest, RemoveTocFile) {
    // mkdtemp writes the final name into this array, so it must be a modifiable copy and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kohciXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/comp.toc") << "toc";
    std::ofstream(dir + "/comp.zip") << "zip";
    ToolRun run;
    ComponentInfo c;
    c.directory = dir.c_str();
    c.name = "comp";
    c.removeTocFile(run.publication);
    // access returns 0 for a file that exists, so the database must be gone while the archive
    // beside it stays.
    EXPECT_NE(access((dir + "/comp.toc").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/comp.zip").c_str(), F_OK), 0);
    c.removeTocFile(run.publication);  // never written (any more): nothing happens
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
