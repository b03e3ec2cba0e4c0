// Seeks of a binary file opened for reading: a target inside the bytes
// already buffered is served from them, anywhere else from the file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/fault.h"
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

// The descriptor of this process open on path, -1 for none.
int descriptorOf(const std::string& path) {
    int fd = -1;
    DIR* d = opendir("/proc/self/fd");
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        char target[4096];
        ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) fd = std::atoi(e->d_name);
    }
    if (d) closedir(d);
    return fd;
}

// The system's own position of descriptor fd.
long systemPosition(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key;
    long value = -1;
    while (info >> key) {
        if (key == "pos:" && info >> value) break;
    }
    return value;
}

// A regular file read-only keeps its position itself: seeks (inside the
// buffer or not) and reads at an offset never move the descriptor's, and
// readAt leaves the file's where it was.
TEST(PlatformSeek, ReadsNameTheirOffsetAndSeeksAskNothing) {
    char tmpl[] = "/tmp/kohseekXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/data";
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 13 + i / 512) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int fd = descriptorOf(path);
    ASSERT_GE(fd, 0);
    char buf[32];
    for (long at : {5L, 70000L, 69990L, 250000L, 12L, 131072L}) {
        ASSERT_TRUE(f->seek(at, SEEK_SET));
        ASSERT_EQ(f->read(buf, sizeof buf), sizeof buf) << at;
        EXPECT_EQ(std::string(buf, sizeof buf), bytes.substr(static_cast<size_t>(at), sizeof buf)) << at;
        EXPECT_EQ(f->tell(), at + static_cast<long>(sizeof buf));
    }
    ASSERT_TRUE(f->seek(-7, SEEK_CUR));
    EXPECT_EQ(f->tell(), 131072L + 32 - 7);
    std::string large(200000, '\0');
    ASSERT_EQ(f->readAt(1000, &large[0], large.size()), large.size());
    EXPECT_EQ(large, bytes.substr(1000, large.size()));
    EXPECT_EQ(f->readAt(299990, buf, sizeof buf), 10u);  // the end of the file
    EXPECT_EQ(f->tell(), 131072L + 32 - 7);
    ASSERT_EQ(f->read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), bytes.substr(131072 + 32 - 7, 4));
    EXPECT_EQ(systemPosition(fd), 0);
    // The end is the one place asked for.
    ASSERT_TRUE(f->seek(-3, SEEK_END));
    EXPECT_EQ(f->tell(), 299997L);
    ASSERT_EQ(f->read(buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf, 3), bytes.substr(299997));
    f.reset();
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

// Pieces are written in order, straight from where they lie, and a write
// the disk takes in part is short.
TEST(PlatformSeek, PiecesAreWrittenInOrder) {
    char tmpl[] = "/tmp/kohseekXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/out";
    std::string large(100000, 'x');
    const platform::File::Piece pieces[] = {{"head ", 5}, {"", 0}, {large.data(), large.size()}, {" tail", 5}};
    std::unique_ptr<platform::File> f = platform::File::open(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->writePieces(pieces, 4), 100010u);
    EXPECT_EQ(f->tell(), 100010);
    platform::fault::shortWrite(path, 1, 50007);
    EXPECT_EQ(f->writePieces(pieces, 4), 50007u);
    EXPECT_TRUE(f->failed());
    platform::fault::clear();
    f.reset();
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "head " + large + " tail" + ("head " + large).substr(0, 50007));
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
