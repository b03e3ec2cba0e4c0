// Search-index management against the search-engine stand-ins: the command
// lines, their order and environment, and what lands in the writable
// directory.
#include "configtool/search/SearchEngine.h"

#include <sys/stat.h>

#include "configtool/run/Backout.h"
#include "tests/support/SearchIndexTest.h"

namespace {

// Runs the whole path from archive to engine. Of the four members two are installed: one has a
// refused name and one lies in another folder.
TEST_F(SearchIndexes, AnIndexFromTheArchiveIsExtractedAndRegistered) {
    ComponentInfo& c = component("comp",
                                 {{"helpidx1/a.ixd", "AAA HELPIDX1"},
                                  {"helpidx1/b.ixd", "BBB"},
                                  {"helpidx1/c:d.ixd", "colon"},
                                  {"other/x.ixd", "x"}},
                                 "helpidx1");
    init();
    RString owners = " ";
    EXPECT_TRUE(registerOne(c, owners));
    EXPECT_EQ(get("rw/helpidx1/a.ixd"), "AAA HELPIDX1");
    EXPECT_EQ(get("rw/helpidx1/b.ixd"), "BBB");
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpidx1/c:d.ixd"));  // a name with ":" is refused
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpidx1/x.ixd"));
    EXPECT_EQ(log(), registration("helpidx1", "comp"));
    // The "@" stands for the test directory. The two dots are the two files written, as a skipped
    // member prints none.
    EXPECT_EQ(messages(),
              "Extracting index helpidx1 to writable directory\n..\nRegistering index @/rw\\helpidx1\n"
              "Trying command:[sxrmtupd -m @ -i @/rw\\helpidx1 -w @/rw\\work -n HELPIDX1]\nRc was 0\n"
              "Trying command:[sxrdomap @ -c HELPIDX1 " +
                  kServer + "en_us/prod/Extract/0/comp/ prod:comp]\nRc was 0\n");
    EXPECT_EQ(std::string(owners.text()), " ");  // the index is not named like its component
    // The record is in lower case although the commands above were given HELPIDX1.
    EXPECT_EQ(tool->registeredIndexes, std::vector<std::string>{"helpidx1"});
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/rw/work"));
    // The work folder outlives the registration, but its contents do not.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/rw/work"));
}

// Lengths 7 and 5 are accepted with a warning, while 4 and 9 are refused. "otheridx" has the right
// length but fails the prefix check, which runs before the length is looked at.
TEST_F(SearchIndexes, NamesOfTheWrongLengthOrPrefixAreRefused) {
    struct Case {
        const char* index;
        bool registered;
        const char* message;
    } cases[] = {
        {"helpidx", true, "Warning - Search index helpidx is not 8 characters long\n"},
        {"helpi", true, "Warning - Search index helpi is not 8 characters long\n"},
        {"help", false,
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name help is ignored.\n"},
        {"helpidx12", false,
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name helpidx12 is ignored.\n"},
        {"otheridx", false, "Index otheridx in component comp does not have valid prefix help\n"},
    };
    for (const Case& k : cases) {
        // Leaves just this round's component in records, which the check after the loop relies on.
        records.clear();
        ComponentInfo& c = component("comp", {{std::string(k.index) + "/f.ixd", "f"}}, k.index);
        init();
        // Empties the message log, so that each case is compared with its own messages alone.
        put("kohcfg.log", "");
        RString owners = " ";
        EXPECT_EQ(registerOne(c, owners), k.registered) << k.index;
        // rfind with position 0 can match only at the start, so this asks whether the messages
        // begin with the expected text. An accepted name goes on to print its extraction and
        // registration messages after the warning.
        EXPECT_EQ(messages().rfind(k.message, 0), 0u) << messages();
        if (!k.registered) {
            EXPECT_EQ(messages(), k.message);  // nothing installed, nothing run
        }
    }
    // The last case is "otheridx". A name refused for its length would have been left in the
    // component.
    EXPECT_EQ(std::string(records.back()->indexName.text()), "");  // the wrong prefix loses the name
}

// With no archive members and inReadOnlyDirectory set, the files come from the read-only
// directory's folder of the same name.
TEST_F(SearchIndexes, CopiedFromTheReadOnlyDirectoryAndMadeWritable) {
    write("ro/helpidx1/one.ixd", "one");
    write("ro/helpidx1/two.ixd", "two");
    // Without this the source would be writable already, and the permission check below would
    // prove nothing.
    chmod((dir + "/ro/helpidx1/one.ixd").c_str(), 0444);
    ComponentInfo& c = component("comp", {}, "helpidx1");
    c.inReadOnlyDirectory = true;
    init();
    RString owners = " ";
    EXPECT_TRUE(registerOne(c, owners));
    EXPECT_EQ(get("rw/helpidx1/one.ixd"), "one");
    EXPECT_EQ(get("rw/helpidx1/two.ixd"), "two");
    struct stat st;
    ASSERT_EQ(stat((dir + "/rw/helpidx1/one.ixd").c_str(), &st), 0);
    // The owner's read and write bits must both be set. The other bits are left open, as they can
    // depend on the environment.
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    EXPECT_EQ(messages().rfind("Copying index helpidx1 to writable directory\n..\nRegistering index", 0), 0u);
    EXPECT_EQ(log(), registration("helpidx1", "comp"));
}

// In a begun run a read-only copy of an earlier install is replaced by a
// writable one; the file in place is not changed before the run puts the
// new one there.
TEST_F(SearchIndexes, ACopyReplacedInABegunRunIsMadeWritable) {
    write("ro/helpidx1/one.ixd", "one");
    chmod((dir + "/ro/helpidx1/one.ixd").c_str(), 0444);
    write("rw/helpidx1/one.ixd", "old");
    chmod((dir + "/rw/helpidx1/one.ixd").c_str(), 0444);
    ComponentInfo& c = component("comp", {}, "helpidx1");
    c.inReadOnlyDirectory = true;
    init();
    // From here on copies are held back until publish, unlike in the test above where they land at
    // once.
    ASSERT_EQ(tool->publication.begin((dir + "/rw/kohelp.cfg").c_str()), Publication::RunStart::kBegun);
    RString owners = " ";
    EXPECT_TRUE(registerOne(c, owners));
    struct stat st;
    ASSERT_EQ(stat((dir + "/rw/helpidx1/one.ixd").c_str(), &st), 0);
    // Registration is finished, yet the old file still has the mode it was given above, so it was
    // not touched in place.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Publishing is the step that swaps in the new file, so content and mode are checked after it.
    ASSERT_TRUE(tool->publication.publish());
    tool->publication.end();
    EXPECT_EQ(get("rw/helpidx1/one.ixd"), "one");
    ASSERT_EQ(stat((dir + "/rw/helpidx1/one.ixd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(SearchIndexes, AnIndexFoundNowhereIsDroppedThroughTheFailedList) {
    ComponentInfo& c = component("comp", {}, "helpidx1");
    init();
    RString owners = " ";
    // The result is true although nothing was installed: it says the name was accepted, and the
    // failure shows in failedIndexes.
    EXPECT_TRUE(registerOne(c, owners));
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpidx1"));
    // This log splits the command into arguments and so can't show the second blank. The raw
    // command text is checked next for that.
    EXPECT_EQ(log(), line("[sxrixdel] [helpidx1]"));
    EXPECT_EQ(slurp(toolLog), "Trying command:[sxrixdel  helpidx1]\nRc was 0\n");  // two blanks
    EXPECT_EQ(std::string(tool->failedIndexes.text()), " helpidx1 ");
    EXPECT_TRUE(tool->registeredIndexes.empty());

    // Files already in the folder count as installed.
    write("rw/helpidx2/kept.ixd", "kept");
    ComponentInfo& second = component("second", {}, "helpidx2");
    // The component has no archive members and isn't marked read-only, so it is the file already
    // in the folder that makes this an install.
    EXPECT_TRUE(registerOne(second, owners));
    EXPECT_EQ(get("rw/helpidx2/kept.ixd"), "kept");
}

// The owner's name goes into the document address even though the files come from the second
// component.
TEST_F(SearchIndexes, ASecondComponentOfTheIndexIsMappedUnderItsOwner) {
    ComponentInfo& owner = component("helpidx1", {}, "helpidx1");  // fails: nothing to install
    ComponentInfo& other = component("other", {{"helpidx1/a.ixd", "a"}}, "helpidx1");
    init();
    RString owners = " ";
    // The order matters: the owner has to be entered in owners before the other component looks it
    // up.
    registerOne(owner, owners);
    EXPECT_EQ(std::string(tool->failedIndexes.text()), " helpidx1 ");
    // Drops the delete command of the failed attempt, so that only the second registration is
    // compared.
    put("standin.log", "");
    registerOne(other, owners);
    // The entry " helpidx1 " is replaced by one blank, not by an empty text.
    EXPECT_EQ(std::string(tool->failedIndexes.text()), " ");  // installed now
    EXPECT_EQ(log(),
              line("[sxrmtupd] [-m] [@] [-i] [@/rw\\helpidx1] [-w] [@/rw\\work] [-n] [HELPIDX1]") +
                  line("[sxrdomap] [@] [-c] [HELPIDX1] [" + kServer + "en_us/prod/Extract/0/helpidx1/] [prod:other]"));
}

TEST_F(SearchIndexes, TheSearchPrefixRenamesFolderFilesAndName) {
    // The length is given because the text holds a zero byte: 10 characters, the zero and 8 more
    // make 19. Without it the text would end at the zero.
    ComponentInfo& c = component("comp", {{"helpidx1/a.ixd", std::string("xHELPIDX1y\0helpidx1", 19)}}, "helpidx1");
    init("help", "AB12");
    RString owners = " ";
    EXPECT_TRUE(registerOne(c, owners));
    // The name in capitals becomes AB12IDX1, while the lower-case one after the zero byte stays as
    // it was.
    EXPECT_EQ(get("rw/AB12idx1/a.ixd"), std::string("xAB12IDX1y\0helpidx1", 19));
    // The files are extracted straight into the folder with the new name, so the old one is never
    // made.
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpidx1"));
    // The component gets the name in lower case, while the folder keeps the prefix as it was
    // typed.
    EXPECT_EQ(std::string(c.indexName.text()), "ab12idx1");
    EXPECT_EQ(log(),
              line("[sxrmtupd] [-m] [@] [-i] [@/rw\\AB12idx1] [-w] [@/rw\\work] [-n] [AB12IDX1]") +
                  line("[sxrdomap] [@] [-c] [AB12IDX1] [" + kServer + "en_us/prod/Extract/0/comp/] [prod:comp]"));
    ASSERT_FALSE(tool->registeredIndexes.empty());
    EXPECT_EQ(tool->registeredIndexes[0], "ab12idx1");  // the name registered
}

TEST_F(SearchIndexes, BlanksAreQuotedAndTheDoubleByteToolsRun) {
    std::filesystem::create_directories(dir + "/rw two");
    ComponentInfo& c = component("comp", {{"helpidx1/a.ixd", "a"}}, "helpidx1");
    init("help", "", true, dir + "/rw two");
    // Setting it after init is early enough, since the language is read from the run when the
    // index is mapped.
    tool->language = "ja_JP";
    RString owners = " ";
    EXPECT_TRUE(registerOne(c, owners));
    EXPECT_EQ(get("rw two/helpidx1/a.ixd"), "a");
    // The update command gets the double-byte subfolder as its instance, but the map command gets
    // the plain directory.
    EXPECT_EQ(log(),
              line("[sxwmtupd] [-m] [@\\instance\\dbcshelp] [-i] [@/rw two\\helpidx1] [-w] [@/rw two\\work] "
                   "[-n] [HELPIDX1]") +
                  line("[sxwdomap] [@] [-c] [HELPIDX1] [" + kServer + "ja_JP/prod/Extract/0/comp/] [prod:comp]"));
    // The argument log shows the paths with the quotes already taken off, so the quoting itself is
    // checked in the tool log.
    EXPECT_NE(slurp(toolLog).find("-i \"" + dir + "/rw two\\helpidx1\" -w \"" + dir + "/rw two\\work\""),
              std::string::npos);
}

TEST_F(SearchIndexes, ListingKeepsEightCharacterNamesOfThePrefix) {
    // Covers quotes within blanks, a CRLF line end, eight characters with a blank inside, nine
    // characters, a foreign prefix, capitals, and a last line without a line end.
    put("listing.txt", "  \"helpold1\"  \nhelpold2\r\nhelp two\nhelpshort\notheridx\nHELPUPPR\nhelpold3");
    setenv("KOH_STANDIN_LIST", (dir + "/listing.txt").c_str(), 1);
    std::filesystem::create_directories(dir + "/temp");
    setenv("TEMP", (dir + "/temp").c_str(), 1);
    init();
    EXPECT_EQ(std::string(listPrefixedIndexes(engine).text()), "");  // no server installed: nothing run
    EXPECT_EQ(log(), "");
    setenv("SXRINSTSRV", dir.c_str(), 1);
    // The context must be made again, because the one from the first init still says that no
    // server is installed.
    init();
    EXPECT_EQ(std::string(listPrefixedIndexes(engine).text()), "helpold1 helpold2 helpuppr helpold3 ");
    init("help", "HELP");  // a prefix typed in capitals matches nothing
    EXPECT_EQ(std::string(listPrefixedIndexes(engine).text()), "");
    init("help", "help");
    EXPECT_EQ(std::string(listPrefixedIndexes(engine).text()), "helpold1 helpold2 helpuppr helpold3 ");
    // The listing went through temporary files of TEMP that are gone again.
    for (auto& e : std::filesystem::directory_iterator(dir + "/temp")) ADD_FAILURE() << "left behind: " << e.path();
}

// The server is started and asked for its list once, then each index is unmapped before it is
// deleted.
TEST_F(SearchIndexes, OldIndexesAreUnmappedAndDeletedWithTheirFilesKept) {
    put("listing.txt", "helpold1\nhelpold2\n");
    setenv("KOH_STANDIN_LIST", (dir + "/listing.txt").c_str(), 1);
    setenv("SXRINSTSRV", "/srv", 1);
    write("rw/helpold1/f.ixd", "kept");
    // Selects the keep option, under which the folder is set aside during the delete command.
    tool->removeIndexFiles = false;
    init();
    unregisterOldIndexes(engine);
    const std::string s = "SXRINSTSRV=[/srv]";
    // helpold2 has no folder in the writable directory, and its two commands are run all the same.
    EXPECT_EQ(log(), line("[sxrss] [start] [server]", s) + line("[sxrixlst]", s) +
                         line("[sxrdomap] [-d] [helpold1]", s) + line("[sxrixdel] [helpold1]", s) +
                         line("[sxrdomap] [-d] [helpold2]", s) + line("[sxrixdel] [helpold2]", s));
    EXPECT_EQ(get("rw/helpold1/f.ixd"), "kept");
    // The name used for setting the folder aside must be free again once the folder is back.
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpold1.save"));
}

TEST_F(SearchIndexes, RemovingAComponentsIndex) {
    write("rw/helpidx1/f.ixd", "f");
    ComponentInfo c;
    c.directory = (dir + "/rw").c_str();
    c.indexName = "helpidx1";
    // This call keeps the folder and runs the single-byte tools. The next one removes the folder
    // and runs the double-byte tools.
    c.removeIndex(*tool, false, false);  // keep the files
    EXPECT_EQ(get("rw/helpidx1/f.ixd"), "f");
    c.removeIndex(*tool, true, true);
    EXPECT_FALSE(std::filesystem::exists(dir + "/rw/helpidx1"));
    // Here the index is deleted before it is unmapped, the reverse of unregisterOldIndexes.
    EXPECT_EQ(log(), line("[sxrss] [start] [server]") + line("[sxrixdel] [helpidx1]") +
                         line("[sxrdomap] [-d] [helpidx1]") + line("[sxwss] [-start] [dbcshelp]") +
                         line("[sxwixdel] [helpidx1]") + line("[sxwdomap] [-d] [helpidx1]"));
    // The log keeps growing across calls, so the last one is checked by comparing the log before
    // and after it.
    std::string before = log();
    ComponentInfo none;
    none.directory = (dir + "/rw").c_str();
    none.removeIndex(*tool, true, false);  // no index: nothing run
    EXPECT_EQ(log(), before);
}

}  // namespace
