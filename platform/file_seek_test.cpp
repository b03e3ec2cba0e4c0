// Seeks of a binary file opened for reading: a target inside the bytes
// already buffered is served from them, anywhere else from the file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/file.h"

namespace {

TEST(PlatformSeek, ReadsAfterSeeksMatchTheFile) {
    char tmpl[] = "/tmp/kohseekXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/data";
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const long offsets[] = {0, 10, 5, 65535, 65536, 70000, 69999, 3, 199990, 100000, 100001, 99999, 0};
    char buf[16];
    for (long at : offsets) {
        ASSERT_TRUE(f->seek(at, SEEK_SET));
        EXPECT_EQ(f->tell(), at);
        size_t want = at + 16 <= static_cast<long>(bytes.size()) ? 16 : bytes.size() - at;
        ASSERT_EQ(f->read(buf, 16), want) << at;
        EXPECT_EQ(std::string(buf, want), bytes.substr(at, want)) << at;
        EXPECT_EQ(f->tell(), static_cast<long>(at + want));
    }
    ASSERT_TRUE(f->seek(-4, SEEK_END));
    ASSERT_EQ(f->read(buf, 16), 4u);
    EXPECT_EQ(std::string(buf, 4), bytes.substr(bytes.size() - 4));
    ASSERT_TRUE(f->seek(8, SEEK_SET));
    ASSERT_TRUE(f->seek(2, SEEK_CUR));
    ASSERT_EQ(f->read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), bytes.substr(10, 2));
    // Large reads: the buffered rest first, then straight from the file; the
    // position and later seeks (back into what was read, and near it) stay right.
    std::string large(150000, '\0');
    ASSERT_EQ(f->read(&large[0], large.size()), large.size());
    EXPECT_EQ(large, bytes.substr(12, large.size()));
    EXPECT_EQ(f->tell(), 150012);
    for (long at : {150000L, 150012L, 12L, 80000L}) {
        ASSERT_TRUE(f->seek(at, SEEK_SET));
        ASSERT_EQ(f->read(buf, 16), 16u) << at;
        EXPECT_EQ(std::string(buf, 16), bytes.substr(static_cast<size_t>(at), 16)) << at;
    }
    ASSERT_TRUE(f->seek(0, SEEK_SET));
    ASSERT_EQ(f->read(&large[0], large.size()), large.size());  // nothing buffered: at once
    EXPECT_EQ(large, bytes.substr(0, large.size()));
    EXPECT_EQ(f->tell(), 150000);
    ASSERT_EQ(f->read(&large[0], large.size()), 50000u);
    EXPECT_EQ(large.substr(0, 50000), bytes.substr(150000));
    f.reset();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
