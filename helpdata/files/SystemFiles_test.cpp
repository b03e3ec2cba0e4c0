/*
 * Runs isSystemFileName over one table of paths, asking about each path under both SystemFiles
 * values, and then checks that a null path is refused.
 */
#include <gtest/gtest.h>

#include "helpdata/files/SystemFiles.h"

namespace {

// The help system's own files, by their last name, without case: those no
// request is answered with, and with them the control files kohcfg writes.
TEST(SystemFiles, Names) {
    // "docs.zip/page.htm" expects false twice because only the last component counts, and
    // "kohelp.cfg.htm" because a listed name must match whole. No row pairs true with false in
    // that order, since kWithControlFiles only adds names to those of kNeverServed.
    struct Case {
        const char* name;
        bool neverServed;
        bool withControlFiles;
    } cases[] = {
        {"kohelp.cfg", true, true},      {"KOHELP.CFG", true, true},
        {"kohelp.jnl", true, true},      {"Kohelp.Jnl", true, true},
        {"kohwebx.cat", true, true},     {"kohwebx.exe", true, true},
        {"KohWebX", true, true},         {"prod.toc", true, true},
        {"main.zip", true, true},        {"Main.ZIP", true, true},
        {"web/web.toc", true, true},     {"a\\comp.zip", true, true},
        {"sub/kohelp.cfg/", true, true}, {"helpcfg.htm", false, true},
        {"HgsSrch.htm", false, true},    {"x\\HGCSRCH.HTM", false, true},
        {"index.htm", false, false},     {"kohelp.cfg.htm", false, false},
        {"main.zip.txt", false, false},  {"docs.zip/page.htm", false, false},
        {"toc", false, false},           {"kohwebx.css", false, false},
        {"manual.pdf", false, false},    {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSystemFileName(c.name, SystemFiles::kNeverServed), c.neverServed) << c.name;
        EXPECT_EQ(isSystemFileName(c.name, SystemFiles::kWithControlFiles), c.withControlFiles) << c.name;
    }
    EXPECT_FALSE(isSystemFileName(nullptr, SystemFiles::kWithControlFiles));
}

}  // namespace
