/*
 * Checks the two ways an edit buffer reports failure: a clash of edits leaves as an exception
 * carrying both texts, with nothing printed, while a short write only makes the result false.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileStream.h"
#include "platform/fault.h"

namespace {

std::unique_ptr<char[]> heap(const char* s) {
    std::unique_ptr<char[]> p(new char[std::strlen(s) + 1]);
    std::strcpy(p.get(), s);
    return p;
}

// kohwebx: the clash is thrown with both texts, nothing printed; the
// program's entry answers with the page.
TEST(EditBufferCgi, TwoEditsAtOneOffsetThrowTheirTexts) {
    EditBuffer b(heap("V1 V2"), 0, true);
    b.setName("main/page.htm");
    b.replaceAll("V1", "a");
    testing::internal::CaptureStdout();
    try {
        b.addSubstitution("b", 0, 2);
        ADD_FAILURE() << "no InsertionError";
    } catch (const InsertionError& e) {
        EXPECT_STREQ(e.name(), "main/page.htm");
        EXPECT_EQ(e.newText(), "b");
        EXPECT_EQ(e.recordedText(), "a");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The 5 stored bytes plus 1 for "a" less 2 for "V1"; the clash throws before the total is
    // changed.
    EXPECT_EQ(b.runningTotal(), 4);  // the rejected edit is not recorded
}

TEST(EditBufferCgi, ShortWriteStopsWithoutThrowing) {
    std::string path = std::string(testing::TempDir()) + "/kohwebx_short.htm";
    // The first write stores 3 of the 10 bytes, so its count falls short.
    platform::fault::shortWrite("kohwebx_short.htm", 1, 3);
    EditBuffer b(heap("0123456789"), 0, true);
    {
        // The inner scope destroys the stream before the file is removed.
        FileStream f(path.c_str(), "wb", -1);
        EXPECT_FALSE(b.write(f));
    }
    platform::fault::clear();
    std::remove(path.c_str());
}

}  // namespace
