#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace {

class PathResolution : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohpathXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char buf[PATH_MAX];
        ASSERT_NE(realpath(tmpl, buf), nullptr);
        dir = buf;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    void link(const std::string& target, const std::string& rel) const {
        ASSERT_EQ(symlink(target.c_str(), (dir + "/" + rel).c_str()), 0) << rel;
    }
    std::string dir;
};

// resolvedPath as it was first written, each prefix of directories tried
// with realpath from the longest down: the answers to keep.
std::string resolvedByPrefixes(const std::string& path) {
    std::string host = platform::hostPath(path);
    if (host.empty() || host[0] != '/') host = platform::currentDirectory() + "/" + host;
    std::vector<std::string> parts;
    for (size_t i = 0; i < host.size();) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        std::string part = host.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    std::string last;
    if (!parts.empty() && parts.back() != "..") {
        last = parts.back();
        parts.pop_back();
    }
    std::string out;
    size_t resolved = 0;
    for (size_t n = parts.size(); n > 0; --n) {
        std::string prefix;
        for (size_t k = 0; k < n; ++k) prefix += "/" + parts[k];
        char buf[PATH_MAX];
        if (realpath(prefix.c_str(), buf)) {
            out = buf;
            resolved = n;
            break;
        }
    }
    if (out == "/") out.clear();
    for (size_t k = resolved; k < parts.size(); ++k) {
        if (parts[k] == "..") {
            size_t slash = out.find_last_of('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else {
            out += "/" + parts[k];
        }
    }
    if (!last.empty()) out += "/" + last;
    return out.empty() ? "/" : out;
}

// Every path of up to three of these components below a tree of
// directories, a file, names that differ in case and links of each kind
// (relative, absolute, to a file, dangling, looping, with "..", ending in
// "/"), as given and with a trailing separator: the walk that resolves each
// directory once answers as realpath over every prefix does, alone and
// through one PathResolver asked everything twice.
TEST_F(PathResolution, OneWalkAnswersAsRealpathOverEveryPrefix) {
    for (const char* d : {"/real", "/real/sub", "/real/Sub", "/real/sub/deeper", "/Case"})
        ASSERT_EQ(mkdir((dir + d).c_str(), 0777), 0) << d;
    std::ofstream(dir + "/real/file") << "f";
    std::ofstream(dir + "/real/sub/x") << "x";
    link("real", "link");
    link(dir + "/real/sub", "abs");
    link("nowhere", "dangling");
    link("loop2", "loop1");
    link("loop1", "loop2");
    link("real/file", "tofile");
    link("real/", "slash");
    link("real/sub/..", "updir");
    link("../" + dir.substr(dir.rfind('/') + 1) + "/link/sub", "chain");
    link("tofile/", "fileslash");
    const char* components[] = {"real",    "sub",   "file",  "link",  "abs",       "dangling", "loop1",
                                "tofile",  "slash", "updir", "chain", "fileslash", "..",       ".",
                                "missing", "REAL",  "SUB",   "case",  "x",         "deeper"};
    std::vector<std::string> paths = {dir, "/", ""};
    std::vector<std::string> tails = {""};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<std::string> longer;
        for (const std::string& t : tails)
            for (const char* c : components) longer.push_back(t + "/" + c);
        for (const std::string& t : longer) paths.push_back(dir + t);
        tails = longer;
    }
    for (const char* rel : {"real", "link/sub/..", "REAL\\SUB\\x", "missing/../real", "."}) paths.emplace_back(rel);
    std::string here = platform::currentDirectory();
    ASSERT_TRUE(platform::changeDirectory(dir.c_str()));
    platform::PathResolver resolver;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& p : paths) {
            std::string expected = resolvedByPrefixes(p);
            ASSERT_EQ(platform::resolvedPath(p.c_str()), expected) << p;
            ASSERT_EQ(resolver.resolvedPath(p.c_str()), expected) << p;
            if (!p.empty()) {
                ASSERT_EQ(resolver.resolvedPath((p + "/").c_str()), resolvedByPrefixes(p + "/")) << p;
            }
        }
    }
    ASSERT_TRUE(platform::changeDirectory(here.c_str()));
}

// A directory's answer is kept only until names change: made, removed or
// renamed through the layer, or the current directory changed.
TEST_F(PathResolution, AResolverSeesTheNamesThisProcessChanges) {
    platform::PathResolver resolver;
    const std::string spelled = dir + "/NEW/x";
    EXPECT_EQ(resolver.resolvedPath(spelled.c_str()), spelled);
    ASSERT_TRUE(platform::makeDirectory((dir + "/new").c_str()));
    EXPECT_EQ(resolver.resolvedPath(spelled.c_str()), dir + "/new/x");

    ASSERT_TRUE(platform::makeDirectory((dir + "/target").c_str()));
    link("target", "via");
    EXPECT_EQ(resolver.resolvedPath((dir + "/via/y").c_str()), dir + "/target/y");
    ASSERT_TRUE(platform::removeFile((dir + "/via").c_str()));
    ASSERT_TRUE(platform::makeDirectory((dir + "/via").c_str()));
    EXPECT_EQ(resolver.resolvedPath((dir + "/via/y").c_str()), dir + "/via/y");
    ASSERT_TRUE(platform::removeDirectory((dir + "/via").c_str()));
    ASSERT_TRUE(platform::moveFile((dir + "/target").c_str(), (dir + "/Via").c_str()));
    EXPECT_EQ(resolver.resolvedPath((dir + "/via/y").c_str()), dir + "/Via/y");

    std::string here = platform::currentDirectory();
    EXPECT_EQ(resolver.resolvedPath("new\\x"), here + "/new/x");
    ASSERT_TRUE(platform::changeDirectory(dir.c_str()));
    EXPECT_EQ(resolver.resolvedPath("new\\x"), dir + "/new/x");
    ASSERT_TRUE(platform::changeDirectory(here.c_str()));
}

// Names far past PATH_MAX: what exists resolves, the rest is taken as
// spelled, with ".." taking back the directory before it.
TEST_F(PathResolution, NamesLongerThanTheSystemTakesAreSpelledOut) {
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0777), 0);
    link("real", "link");
    std::string tail;
    while (tail.size() < 3 * PATH_MAX) tail += "/d";
    EXPECT_EQ(platform::resolvedPath((dir + "/link" + tail + "/f.ixd").c_str()), dir + "/real" + tail + "/f.ixd");
    EXPECT_EQ(platform::resolvedPath((dir + "/link" + tail + "/../g").c_str()),
              dir + "/real" + tail.substr(0, tail.size() - 2) + "/g");
}

}  // namespace
