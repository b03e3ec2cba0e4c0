/*
 * Checks that a failure caught as std::exception keeps its text and, through a dynamic_cast, its
 * code, and that a failure made without a text builds one from its code, which a copy carries
 * along with the code.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class DiskFull : public platform::Failure {
public:
    DiskFull() : Failure(60, "disk full") {}
};

TEST(Failure, CarriesCodeAndTextThroughTheStandardBase) {
    try {
        throw DiskFull();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "disk full");
        const auto* failure = dynamic_cast<const platform::Failure*>(&e);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code(), 60);
    }
}

TEST(Failure, WithoutTextNamesItsCode) {
    platform::Failure failure(-3);
    EXPECT_STREQ(failure.what(), "failure -3");
    platform::Failure copy = failure;  // copies keep both
    EXPECT_EQ(copy.code(), -3);
    EXPECT_EQ(std::string(copy.what()), "failure -3");
}

}  // namespace
