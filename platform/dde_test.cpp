/*
 * Checks the DDE frame bytes and the client's connect, and also the registry lookup and the path
 * search. The tests that need files build them in a new directory under /tmp, point the code at it
 * through environment variables or arguments, and compare what comes back with what they wrote
 * there.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dde.h"
#include "platform/ddeframe.h"
#include "platform/registry.h"
#include "platform/searchpath.h"

namespace {

// Gives each test its own directory. The environment belongs to the whole process, so TearDown
// unsets the two KOH_ variables; a test that sets others must unset them itself.
class PlatformDir : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/kohDdeXXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        unsetenv("KOH_DDE_DIR");
        unsetenv("KOH_REGISTRY_FILE");
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE();
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next call reads it.
    void put(const std::string& rel, const std::string& text) { std::ofstream(dir + "/" + rel) << text; }
};

TEST(DdeFrame, BytesOfAFrame) {
    // The length 7 (5 header bytes and 2 of payload) is given because the literal contains NULs.
    // It is split before "ab" because a and b are hex digits and would otherwise be read as part
    // of the last \x escape.
    EXPECT_EQ(platform::dde::encodeFrame('Q', "ab"), std::string("Q\x02\x00\x00\x00"
                                                                 "ab",
                                                                 7));
    EXPECT_EQ(platform::dde::encodeFrame('A', ""), std::string("A\x00\x00\x00\x00", 5));
    const unsigned char big[5] = {'D', 0x01, 0x00, 0x01, 0x00};  // 65537
    const unsigned char max[5] = {'D', 0x00, 0x00, 0x01, 0x00};  // 65536
    char kind;
    uint32_t length;
    EXPECT_FALSE(platform::dde::decodeFrameHeader(big, kind, length));
    EXPECT_TRUE(platform::dde::decodeFrameHeader(max, kind, length));
    EXPECT_EQ(kind, 'D');
    EXPECT_EQ(length, 65536u);
}

TEST_F(PlatformDir, ConnectRefusedWithoutAServerOrInAShareableDirectory) {
    setenv("KOH_DDE_DIR", (dir + "/dde").c_str(), 1);
    unsigned long instance = 0;
    ASSERT_EQ(platform::dde::initialize(&instance, nullptr), platform::dde::kNoError);
    // The directory does not exist yet; listenService below makes it.
    EXPECT_EQ(platform::dde::connect(instance, "NETSCAPE", "WWW_OpenURL"), nullptr);
    EXPECT_EQ(platform::dde::lastError(instance), platform::dde::kNoConvEstablished);
    int fd = platform::dde::listenService("NETSCAPE");
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/dde").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // 0755 leaves 055 under the mask 077, so connect turns the directory down although the socket
    // is there. The lower-case name leads to the same socket.
    chmod((dir + "/dde").c_str(), 0755);
    EXPECT_EQ(platform::dde::connect(instance, "netscape", "WWW_OpenURL"), nullptr);  // not private: never used
    close(fd);
    EXPECT_TRUE(platform::dde::uninitialize(instance));
    EXPECT_EQ(platform::dde::lastError(instance), platform::dde::kDllNotInitialized);
}

TEST_F(PlatformDir, RegistryTestFileGivesValuesInOrder) {
    put("reg",
        "# comment\n[HtmlFile\\Shell\\Open\\Command]\nfirst=a b\n@=def\nx=expand:%1\nn=dword:5\n[.htm]\n@=htmlfile\n");
    setenv("KOH_REGISTRY_FILE", (dir + "/reg").c_str(), 1);
    std::vector<platform::registry::Value> v;
    ASSERT_TRUE(platform::registry::openClassesKey("htmlfile\\shell\\open\\command", v));
    // The comment line is not counted and the next section's value is not included. The default
    // value, written @, has an empty name and keeps its place as second.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].name, "first");
    EXPECT_EQ(v[0].data, "a b");
    EXPECT_EQ(v[1].name, "");
    EXPECT_EQ(v[2].type, platform::registry::kExpandString);
    EXPECT_EQ(v[3].type, platform::registry::kDword);
    // The file has a section for .htm, and a key that merely begins like it does not match.
    EXPECT_FALSE(platform::registry::openClassesKey(".html", v));
}

TEST_F(PlatformDir, RegistryFromTheFreedesktopDefaultHandler) {
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/data").c_str(), 0700);
    mkdir((dir + "/data/applications").c_str(), 0700);
    // missing.desktop has no file in the data directory, so the second handler in the list is the
    // one expected.
    put("config/mimeapps.list", "[Default Applications]\ntext/html=missing.desktop;web.desktop;\n");
    put("data/applications/web.desktop", "[Desktop Entry]\nName=Web\nExec=/opt/web --new %U --icon %i 100%%\n");
    unsetenv("KOH_REGISTRY_FILE");
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // The system-wide lists point at a directory that does not exist, so handlers installed on the
    // machine cannot change the result.
    setenv("XDG_CONFIG_DIRS", (dir + "/none").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir + "/none").c_str(), 1);
    std::vector<platform::registry::Value> v;
    ASSERT_TRUE(platform::registry::openClassesKey(".htm", v));
    EXPECT_EQ(v.at(0).data, "web.desktop");
    ASSERT_TRUE(platform::registry::openClassesKey("web.desktop\\shell\\open\\command", v));
    // %U becomes %1, %i becomes nothing, which leaves two spaces, and %% becomes a single %.
    EXPECT_EQ(v.at(0).data, "/opt/web --new %1 --icon  100%");
    for (const char* n : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) unsetenv(n);
}

TEST_F(PlatformDir, SearchPathLooksInTheListedDirectoriesWithoutCase) {
    mkdir((dir + "/b").c_str(), 0700);
    put("b/Map.TXT", "x");
    std::string list = dir + "/a;" + dir + "/b";
    EXPECT_EQ(platform::searchPath(list.c_str(), "map.txt"), dir + "/b/Map.TXT");
    EXPECT_EQ(platform::searchPath(list.c_str(), "b"), "");           // directories do not count
    // The path found has 27 characters, far more than 8.
    EXPECT_EQ(platform::searchPath(list.c_str(), "map.txt", 8), "");  // does not fit the buffer
    EXPECT_EQ(platform::searchPath(nullptr, (dir + "\\b\\map.txt").c_str()), dir + "/b/Map.TXT");
}

}  // namespace
