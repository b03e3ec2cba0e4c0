/*
 * Checks how an EditBuffer fails in kohwebx: two edits aimed at one offset end the process, while
 * a short write only makes write() return false. The exit tests run their block in a child
 * process, so the page test passes its output to the parent through a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "helpdata/EditBuffer.h"
#include "helpdata/FileStream.h"
#include "platform/fault.h"

namespace {

char* heap(const char* s) {
    char* p = new char[std::strlen(s) + 1];
    std::strcpy(p, s);
    return p;
}

int headers = 0;
// Prints on the first call only, so a header printed earlier in the run is not printed again by
// the error page.
void countedHeader() {
    if (headers++ == 0) std::fputs("Content-type: text/html\n\n", stdout);
}

// kohwebx ends the run with the page and exit code -1 (255 on this platform).
TEST(EditBufferCgi, TwoEditsAtOneOffsetEndTheRun) {
    EXPECT_EXIT(
        {
            EditBuffer b(heap("V1 V2"), 0, true);
            b.replaceAll("V1", "a");
            b.addSubstitution("b", 0, 2);
        },
        testing::ExitedWithCode(255), "");
}

TEST(EditBufferCgi, InsertionErrorPageBytes) {
    std::string out = std::string(testing::TempDir()) + "/kohwebx_insertion_error.txt";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "wb", stdout);
            printInsertionErrorHeader = countedHeader;
            countedHeader();  // a header printed earlier in the run
            EditBuffer b(heap("%1"), 0, true);
            b.replaceAll("%1", "first");
            b.replaceAll("%1", "second");
        },
        testing::ExitedWithCode(255), "");
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::remove(out.c_str());
    EXPECT_EQ(std::string(buf, n),
              "Content-type: text/html\n\n"
              "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>"
              "Two substitutions were mapped to the same target:<br><plaintext>second\nand\nfirst");
}

TEST(EditBufferCgi, ShortWriteStopsWithoutThrowing) {
    std::string path = std::string(testing::TempDir()) + "/kohwebx_short.htm";
    platform::fault::shortWrite("kohwebx_short.htm", 1, 3);
    EditBuffer b(heap("0123456789"), 0, true);
    {
        // The inner scope closes the stream before the fault is cleared and the file removed.
        FileStream f(path.c_str(), "wb", -1);
        EXPECT_FALSE(b.write(f));
    }
    platform::fault::clear();
    std::remove(path.c_str());
}

}  // namespace
