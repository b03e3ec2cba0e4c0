/*
 * Runs the answer to two clashing edits in a child process, because it goes to standard output and
 * ends in an exit status. The child redirects its output to a file in the test directory; the
 * parent checks the status, reads the file back and compares it whole, once without an earlier
 * header and once with one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "helpcgi/CgiRun.h"
#include "helpcgi/FrontEnd.h"
#include "helpcgi/Response.h"
#include "helpdata/edit/EditBuffer.h"

namespace {

std::unique_ptr<char[]> heap(const char* s) {
    std::unique_ptr<char[]> p(new char[std::strlen(s) + 1]);
    std::strcpy(p.get(), s);
    return p;
}

// What a run printed that clashed two edits, with the header sent before
// or not; the child exits with the answer's status.
std::string insertionErrorAnswer(bool headerBefore) {
    std::string out = std::string(testing::TempDir()) + "/kohwebx_insertion_error.txt";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "wb", stdout);
            resetCgiRun();
            if (headerBefore) {
                printContentType(nullptr);
                // The header leaves before the clash, so the answer has to do without its own
                // status line and header.
                flushResponse();
            }
            EditBuffer b(heap("%1"), 0, true);
            b.replaceAll("%1", "first");
            try {
                b.replaceAll("%1", "second");
            } catch (const InsertionError& e) {
                // An exit status of -1 reaches the parent as 255, its low eight bits. A run
                // without a clash would exit with 0 and fail the expectation.
                std::exit(answerInsertionError(e));
            }
            std::exit(0);
        },
        testing::ExitedWithCode(255), "");
    FILE* f = std::fopen(out.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::remove(out.c_str());
    return std::string(buf, n);
}

// The later text, "second", is listed before the one already in place.
const char kPage[] =
    "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>"
    "Two substitutions were mapped to the same target:<br><plaintext>second\nand\nfirst";

TEST(FrontEnd, InsertionErrorPageAfterTheRunsHeader) {
    EXPECT_EQ(insertionErrorAnswer(false),
              std::string("Status: 500 Internal Server Error\nContent-type: text/html\n\n") + kPage);
    // A header sent earlier in the run is not sent again.
    EXPECT_EQ(insertionErrorAnswer(true), std::string("Content-type: text/html\n\n") + kPage);
}

}  // namespace
