/*
 * Checks the renaming of an index inside a file by comparing whole file images, and the listing of
 * an index folder by comparing names. A rename test builds the bytes before and after with Image,
 * writes the first to "idx.dat", runs renameIndexInFile under a console capture and reads the file
 * back. The console text counts too, since it shows one dot for each replacement. A run's backups
 * have to be discarded when its test or case is done.
 */
#include "configtool/search/RenIndex.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/StandinTest.h"

namespace {

// A file image: size bytes of filler with names put at offsets.
struct Image {
    explicit Image(size_t size, char filler = 'x') : bytes(size, filler) {}
    // Overwrites, so the image keeps its size as long as the text ends inside it; text running
    // past the end would make the image longer. Returning the image lets calls be chained, a later
    // one writing over an earlier one.
    Image& at(size_t offset, const std::string& text) {
        bytes.replace(offset, text.size(), text);
        return *this;
    }
    std::string bytes;
};

const std::string kNul8(8, '\0');
// Fills a name up to the 8 bytes of a field: "HLP6" gets four NULs. The name may have at most 8
// characters, as the unsigned subtraction would wrap for a longer one.
std::string nulPadded(const std::string& name) { return name + std::string(8 - name.size(), '\0'); }

class RenameInFile : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        settings.messages.setLogFile(nullptr);
    }
    void TearDown() override {
        // Covers the fixture's own run only; a test that makes another ToolRun discards that one's
        // backups itself.
        settings.publication.discardBackups();
        StandinTest::TearDown();
    }
    // Renames in file "idx.dat" holding before, for run; returns the console output.
    std::string rename(ToolRun& run, const std::string& before, const char* oldName, const char* newName) {
        // Writes the image anew for each call, so no case sees what the one before left.
        put("idx.dat", before);
        return captureStdout([&] { renameIndexInFile(run, oldName, newName, dir.c_str(), "idx.dat"); });
    }
    std::string rename(const std::string& before, const char* oldName, const char* newName) {
        return rename(settings, before, oldName, newName);
    }
};

TEST_F(RenameInFile, ReplacesFieldsInPlace) {
    // Must equal kBlock in RenIndex.cpp, or the boundary cases no longer meet a boundary. With
    // 4096, the first pass stops at position 4089 and carries 7 bytes over; a name at B - 3 = 4093
    // then stands at position 4 of the next buffer and is found whole.
    const size_t B = 4096;
    struct Case {
        const char* what;
        std::string before, after;
        const char* oldName;
        const char* newName;
        // The replacements expected; with 0 the file must also stay out of the back-out record.
        int dots;
    } cases[] = {
        {"eight characters inside a block", Image(B).at(100, "HELPIDX1").bytes, Image(B).at(100, "NEWNAME1").bytes,
         "HELPIDX1", "NEWNAME1", 1},
        {"twice in a segment, and back to back", Image(300).at(10, "HELPIDX1").at(40, "HELPIDX1HELPIDX1").bytes,
         Image(300).at(10, "NEWNAME1").at(40, "NEWNAME1NEWNAME1").bytes, "HELPIDX1", "NEWNAME1", 3},
        {"a shorter new name is NUL-padded", Image(64).at(8, "HELPIDX1").bytes,
         Image(64).at(8, nulPadded("SHORT6")).bytes, "HELPIDX1", "short6", 1},
        {"names are upper-cased; lower-case text stays", Image(64).at(0, "helpidx1").at(20, "HELPIDX1").bytes,
         Image(64).at(0, "helpidx1").at(20, "NEWNAME1").bytes, "helpidx1", "newname1", 1},
        {"a block that begins with NULs", Image(64, '\0').at(30, "HELPIDX1").bytes,
         Image(64, '\0').at(30, "NEWNAME1").bytes, "HELPIDX1", "NEWNAME1", 1},
        {"a short old name fills a field", Image(64).at(16, nulPadded("HLP6")).bytes,
         Image(64).at(16, "NEWNAME1").bytes, "hlp6", "NEWNAME1", 1},
        {"a short old name inside longer text is not a field",
         Image(64).at(16, "HLP6X").at(30, std::string("HLP6\0\0\0y", 8)).bytes,
         Image(64).at(16, "HLP6X").at(30, std::string("HLP6\0\0\0y", 8)).bytes, "HLP6", "NEWNAME1", 0},
        {"a short old name without room for its field at the end", Image(20).at(16, "HLP6").bytes,
         Image(20).at(16, "HLP6").bytes, "HLP6", "NEWNAME1", 0},
        {"eight characters ending the file", Image(B + 8).at(B, "HELPIDX1").bytes, Image(B + 8).at(B, "NEWNAME1").bytes,
         "HELPIDX1", "NEWNAME1", 1},
        {"across a block boundary after a changed block", Image(2 * B).at(5, "HELPIDX1").at(B - 3, "HELPIDX1").bytes,
         Image(2 * B).at(5, "NEWNAME1").at(B - 3, "NEWNAME1").bytes, "HELPIDX1", "NEWNAME1", 2},
        {"across a block boundary after an unchanged block", Image(2 * B).at(B - 3, "HELPIDX1").bytes,
         Image(2 * B).at(B - 3, "NEWNAME1").bytes, "HELPIDX1", "NEWNAME1", 1},
        {"a short name's field across the boundary", Image(2 * B).at(B - 6, nulPadded("HLP6")).bytes,
         Image(2 * B).at(B - 6, "NEWNAME1").bytes, "HLP6", "NEWNAME1", 1},
        {"a field that ends a full block, then one that begins the next",
         Image(3 * B).at(B - 8, "HELPIDX1").at(B, "HELPIDX1").at(3 * B - 8, "HELPIDX1").bytes,
         Image(3 * B).at(B - 8, "NEWNAME1").at(B, "NEWNAME1").at(3 * B - 8, "NEWNAME1").bytes, "HELPIDX1", "NEWNAME1",
         3},
    };
    for (const Case& c : cases) {
        // A new run for each case, because all cases use the same path and a record left by an
        // earlier one would spoil the check for unchanged files.
        ToolRun run;
        std::string out = rename(run, c.before, c.oldName, c.newName);
        EXPECT_EQ(get("idx.dat"), c.after) << c.what;
        // The message comes before the file is opened, so it is there even when nothing is
        // replaced.
        EXPECT_EQ(out, "Updating " + dir + "\\idx.dat" + std::string(static_cast<size_t>(c.dots), '.')) << c.what;
        // Only a changed file is recorded for back-out.
        EXPECT_EQ(run.publication.createdFiles().contains((dir + "\\idx.dat").c_str()), c.dots > 0) << c.what;
        run.publication.discardBackups();
    }
}

TEST_F(RenameInFile, NamesThatDoNotFitAFieldChangeNothing) {
    // Both the valid name and the 9-character one are in the file, so a missing length check would
    // show as a change.
    std::string before = Image(64).at(0, "HELPIDX1").at(20, "HELPIDX1X").bytes;
    for (auto names : {std::make_pair("HELPIDX1", "TOOLONGNAME"), std::make_pair("HELPIDX1X", "NEW"),
                       std::make_pair("", "NEW"), std::make_pair("HELPIDX1", "")}) {
        // Not even the "Updating" message appears: the lengths are checked before anything else.
        // Each pair has one name that is too long or empty.
        EXPECT_EQ(rename(before, names.first, names.second), "");
        EXPECT_EQ(get("idx.dat"), before);
    }
    EXPECT_TRUE(indexNameFits("A"));
    EXPECT_TRUE(indexNameFits("ABCDEFGH"));
    EXPECT_FALSE(indexNameFits("ABCDEFGHI"));
    EXPECT_FALSE(indexNameFits(""));
}

TEST_F(RenameInFile, AFileThatCannotBeOpenedIsSkipped) {
    // Only a file that is not there is passed over, after its message and without a dot; a failure
    // to open for another reason throws IOException.
    std::string out = captureStdout([&] { renameIndexInFile(settings, "A", "B", dir.c_str(), "missing.dat"); });
    EXPECT_EQ(out, "Updating " + dir + "\\missing.dat");
    EXPECT_EQ(settings.publication.createdFiles().count(), 0);
}

TEST_F(RenameInFile, ListsTheFolderAndItsImmediateSubdirectories) {
    put("b.idx", "");
    put("A.idx", "");
    mkdir((dir + "/sub").c_str(), 0777);
    put("sub/x.idx", "");
    mkdir((dir + "/sub/deeper").c_str(), 0777);
    put("sub/deeper/z.idx", "");
    mkdir((dir + "/Zdir").c_str(), 0777);
    put("Zdir/y.idx", "");
    mkdir((dir + "/empty").c_str(), 0777);
    std::vector<RString> files = listIndexFiles(dir.c_str());
    std::vector<std::string> names;
    for (const RString& f : files) names.push_back(f.text());
    // "sub" comes before "Zdir" because case is ignored; in byte order "Z" would come first. z.idx
    // lies two levels down and is left out, and the empty directory adds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"A.idx", "b.idx", "sub\\x.idx", "Zdir\\y.idx"}));
    // A folder that does not exist gives an empty list, not an exception, just as an empty one
    // does.
    EXPECT_TRUE(listIndexFiles((dir + "/nothere").c_str()).empty());
    EXPECT_TRUE(listIndexFiles((dir + "/empty").c_str()).empty());
}

}  // namespace
