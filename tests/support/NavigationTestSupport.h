// Test support for the archive access, navigation import and merge tests
// (not part of the library): a scratch directory, component archives made
// by Info-ZIP's "zip -0" (stored members, no directory entries),
// captured console output and fresh back-out lists for every test.
#ifndef KOH_TESTS_SUPPORT_NAVIGATIONTESTSUPPORT_H
#define KOH_TESTS_SUPPORT_NAVIGATIONTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/environment.h"
#include "tests/support/NodeTestFiles.h"

namespace navtest {

using Members = std::map<std::string, std::string>;

// Writes the archive at path (any file there is replaced) holding the
// members, each name to its bytes, by way of a scratch tree (removed again).
inline void writeArchive(const std::string& path, const Members& members, const std::string& scratch) {
    namespace fs = std::filesystem;
    fs::path tree = scratch;
    fs::remove_all(tree);
    fs::remove(path);
    fs::create_directories(tree);
    for (const auto& m : members) {
        fs::path file = tree / m.first;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(m.second.data(), static_cast<std::streamsize>(m.second.size()));
    }
    // zip would add ".zip" to a name without an ending.
    std::string made = tree.string() + ".made.zip";
    std::string cmd = "cd '" + tree.string() + "' && zip -0 -X -D -q -r '" + made + "' .";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    fs::rename(made, path);
    fs::remove_all(tree);
}

class NavigationTest : public nodetest::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        platform::unsetEnvironment("OLDIMPORT");
    }
    void TearDown() override {
        platform::unsetEnvironment("OLDIMPORT");
        ScratchDir::TearDown();
    }

    void putText(const std::string& rel, const std::string& text) const {
        put(rel, nodetest::Bytes(text.begin(), text.end()));
    }
    std::string text(const std::string& rel) const {
        nodetest::Bytes b = get(rel);
        return std::string(b.begin(), b.end());
    }

    // Writes the archive rel (relative to the scratch directory; any file
    // there is replaced) holding the members, each name to its bytes.
    void makeArchive(const std::string& rel, const Members& members) {
        writeArchive(path(rel), members, path(".tree"));
    }

    // Runs f with standard output captured; returns what it printed.
    template <typename F>
    static std::string captured(F f) {
        testing::internal::CaptureStdout();
        try {
            f();
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace navtest

#endif
