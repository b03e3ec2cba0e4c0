// nodedump prints what a node database holds, record by record.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/NodeTestFiles.h"
#include "tests/support/RunProgram.h"

using namespace nodetest;

namespace {

// Runs the program on a file in the scratch directory, so the tests compare its printed text
// whole.
class NodeDump : public ScratchDir {
protected:
    std::string dump(const std::string& file) {
        testsupport::RunResult r = testsupport::runProgram(NODEDUMP_PROGRAM, {file});
        // Errors follow the normal output, so an unexpected message also fails the exact
        // comparison; the exit status is not looked at.
        return r.out + r.err;
    }
};

TEST_F(NodeDump, BothLayouts) {
    HandFile nav(kNav);
    Rec a;
    a.file = "a.htm";
    a.title = "Say \"hi\"";
    // Written before the second record exists, so its id is assumed here and asserted when that
    // record is added.
    a.next = 5;
    nav.add(a);
    Rec b;
    b.title = "B";
    b.aux = "x";
    b.prev = 1;
    b.comp = 2;
    ASSERT_EQ(nav.add(b), 5u);
    nav.root(1);
    nav.bucket(hashOf("a.htm"), 1);
    put("n.toc", nav.bytes);
    // A string that was set prints in quotes with inner quotes escaped, an unset one as a bare
    // dash.
    EXPECT_EQ(
        dump(path("n.toc")),
        "root 1\n"
        "bucket " +
            std::to_string(hashOf("a.htm")) +
            " 1\n"
            "1: type 0 level 1 book 0 parent 0 child 0 prev 0 next 5 hash 0 comp 0 file \"a.htm\" title \"Say "
            "\\\"hi\\\"\" aux -\n"
            "5: type 0 level 1 book 0 parent 0 child 0 prev 1 next 0 hash 0 comp 2 file - title \"B\" aux \"x\"\n");

    HandFile cfg(kCfg);
    Rec p;
    p.type = 129;
    p.file = "prod";
    p.title = "P";
    // Only extra1 is set, so extra0 must still print, as a dash, to keep the two apart.
    p.extra1 = "ro";
    cfg.add(p);
    cfg.root(1);
    put("kohelp.cfg", cfg.bytes);
    EXPECT_EQ(dump(path("kohelp.cfg")),
              "root 1\n"
              "1: type 129 level 1 book 0 parent 0 child 0 prev 0 next 0 hash 0 comp 0 file \"prod\" title \"P\" aux - "
              "extra0 - extra1 \"ro\"\n");
}

}  // namespace
