/*
 * Checks that an IOException keeps its message number and file name when caught as a
 * std::exception, and that a null name stays distinct from a given one. Each test builds its own
 * exception, and no file is touched.
 */
#include "helpdata/files/IOException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>

namespace {
const int kRefusedMessage = 121;  // a message number of set 4
}  // namespace

TEST(IOExceptionAsFailure, CarriesItsMessageAsCodeAndNamesTheFile) {
    try {
        throw IOException("dir/a.toc", kRefusedMessage);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "dir/a.toc");
        const auto* failure = dynamic_cast<const platform::Failure*>(&e);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code(), kRefusedMessage);
        const auto& io = static_cast<const IOException&>(*failure);
        EXPECT_STREQ(io.name(), "dir/a.toc");
        EXPECT_EQ(io.message(), kRefusedMessage);
    }
}

TEST(IOExceptionAsFailure, AWriteWithoutANameHasCodeZeroAndNoName) {
    IOException e(nullptr);
    EXPECT_EQ(e.name(), nullptr);
    EXPECT_STREQ(e.what(), "I/O failure");
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(e.message(), 0);
    // name_ is an empty string here, so the null name has to survive the copy through hasName_.
    IOException copy = e;
    EXPECT_EQ(copy.name(), nullptr);
}
