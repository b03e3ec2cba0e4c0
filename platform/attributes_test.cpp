#include "platform/attributes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/file.h"
#include "tests/support/ExtendedAttributes.h"

namespace {

using testsupport::attributesOf;
using testsupport::kAclAttribute;
using testsupport::setAttribute;

class ExtendedAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohxattrXXXXXX";
        dir = mkdtemp(tmpl);
        put("model", 0640);
        put("target", 0600);
        // The file's own attributes: one of the user's, an empty one, and an
        // ACL that lets one more user read it.
        if (!setAttribute(path("model"), "user.origin", "halvern"))
            GTEST_SKIP() << "no user attributes on this file system (" << errno << ")";
        ASSERT_TRUE(setAttribute(path("model"), "user.empty", ""));
        acl = setAttribute(path("model"), kAclAttribute, testsupport::aclReadableBy(33));
        model = attributesOf(path("model"));
        ASSERT_EQ(model.size(), acl ? 3u : 2u);
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& rel) const { return dir + "/" + rel; }
    void put(const std::string& rel, mode_t mode) const {
        std::ofstream(path(rel)) << rel;
        chmod(path(rel).c_str(), mode);
    }
    unsigned modeOf(const std::string& rel) const {
        struct stat st;
        return lstat(path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    std::string dir;
    bool acl = false;  // the file system keeps ACLs
    std::map<std::string, std::string> model;
};

TEST_F(ExtendedAttributes, ANewVersionGetsTheFilesAttributesAndNoneOfItsOwn) {
    // What the new file had of its own (an ACL inherited from the
    // directory, say) goes.
    ASSERT_TRUE(setAttribute(path("target"), "user.stale", "x"));
    EXPECT_TRUE(platform::copyExtendedAttributes(path("model").c_str(), path("target").c_str()));
    EXPECT_EQ(attributesOf(path("target")), model);
    // A file without any takes none away from itself.
    put("plain", 0600);
    EXPECT_TRUE(platform::copyExtendedAttributes(path("plain").c_str(), path("target").c_str()));
    EXPECT_TRUE(attributesOf(path("target")).empty());
}

// What a rewritten file goes through: its mode with its ACL, whose mask is
// the mode's group bits.
TEST_F(ExtendedAttributes, CopyFileAttributesCarriesThemWithTheMode) {
    ASSERT_TRUE(platform::copyFileAttributes(path("model").c_str(), path("target").c_str()));
    EXPECT_EQ(attributesOf(path("target")), model);
    EXPECT_EQ(modeOf("target"), 0640u);
    if (acl) {
        EXPECT_EQ(attributesOf(path("target"))[kAclAttribute], testsupport::aclReadableBy(33));
    }
}

// A link is given nothing and its target is left alone (a link takes no
// user attributes: that is passed over like a namespace the process may not
// set); a file whose attributes are read through a path with the system's
// separators is the same file.
TEST_F(ExtendedAttributes, NoLinkIsFollowed) {
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    EXPECT_TRUE(platform::copyExtendedAttributes(path("model").c_str(), path("link").c_str()));
    EXPECT_TRUE(attributesOf(path("target")).empty());
    EXPECT_TRUE(attributesOf(path("link")).empty());
    EXPECT_TRUE(platform::copyExtendedAttributes((dir + "\\model").c_str(), path("target").c_str()));
    EXPECT_EQ(attributesOf(path("target")), model);
}

TEST_F(ExtendedAttributes, AMissingFileFails) {
    for (const std::string& missing : {std::string(), path("none")}) {
        platform::Outcome copied = platform::copyExtendedAttributes(path("model").c_str(), missing.c_str());
        EXPECT_FALSE(copied) << missing;
        EXPECT_EQ(copied.error().runtime, platform::kErrNoFile) << missing;
        EXPECT_FALSE(platform::copyExtendedAttributes(missing.c_str(), path("target").c_str())) << missing;
    }
    EXPECT_FALSE(platform::copyExtendedAttributes(nullptr, path("target").c_str()));
}

}  // namespace
