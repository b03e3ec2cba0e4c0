// The search forms: old index choices out, one hidden input per distinct
// index name in, written back in text mode.
#include <filesystem>
#include <memory>

#include "configtool/install/InstallUnit.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/files/IOException.h"
#include "platform/fault.h"
#include "tests/support/NavigationTestSupport.h"

namespace {

// Runs the search form rewriting on real files and compares the written pages byte for byte. SetUp
// prepares an empty "rw" directory and a unit without components; each test then adds components,
// puts forms or an archive in place and calls updateSearchForms. The files are written through the
// fixture's ToolRun, so its publication can be asked afterwards what was created or told to
// restore a form.
class SearchForms : public navtest::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        std::filesystem::create_directories(path("rw"));
        tool.messages.setCatalogDirectory("/nonexistent");
        unit = std::make_unique<InstallUnit>("prod", path("rw").c_str(), "", 0, &tool, "");
    }
    // Components made here have no archive opened and differ only in the index name; an empty
    // string stands for a component without an index.
    void indexes(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            unit->components.push_back(std::make_unique<ComponentInfo>());
            unit->components.back()->name = "c";
            unit->components.back()->indexName = name;
        }
    }
    ToolRun tool;  // the run the unit's files are written through
    std::unique_ptr<InstallUnit> unit;
};

// Holds one input to drop, spelled in capitals and single quotes, one whose name merely begins
// alike, and one with the right name after the form's end; the last two must survive.
const char kForm[] =
    "<html><head><title>Search</title></head><body>\n"
    "<form action=\"/cgi-bin/search\">\n"
    "<input type=hidden name='SELECTINDEX' value=old>\n"
    "<input type=hidden name=\"selectindex2\" value=keep>\n"
    "<input type=text name=query>\n"
    "</form>\n"
    "<input type=hidden name=selectindex value=outside>\n"
    "</body></html>\n";

TEST_F(SearchForms, DistinctIndexNamesAfterTheFormTag) {
    // One component has no index and one repeats idxa, so four components yield two inputs.
    indexes({"idxa", "", "idxb", "idxa"});
    putText("rw/hgssrch.htm", kForm);
    putText("rw/hgcsrch.htm",
            "<html><head><title>C</title></head><body><form><input name=SelectIndex value=x></form></body></html>");
    std::string out = captured([&] { EXPECT_EQ(unit->updateSearchForms(), kStepDone); });
    EXPECT_EQ(out, "Updating search form hgssrch.htm\nUpdating search form hgcsrch.htm\n");
    // The empty line is the form's own line break: dropping the old input left two blanks side by
    // side, and one of them remains after the inserted lines. Text mode turns each line feed into
    // a carriage return and line feed.
    EXPECT_EQ(text("rw/hgssrch.htm"),
              "<html><head><title>Search</title></head><body>\r\n"
              "<form action=\"/cgi-bin/search\">\r\n"
              "        <input type=hidden name=SelectIndex value=idxa>\r\n"
              "        <input type=hidden name=SelectIndex value=idxb>\r\n"
              "\r\n"
              "<input type=hidden name=\"selectindex2\" value=keep>\r\n"
              "<input type=text name=query>\r\n"
              "</form>\r\n"
              "<input type=hidden name=selectindex value=outside>\r\n"
              "</body></html>\r\n");
    // This form has no blanks inside, so no empty line follows the inputs; the break after the
    // form tag comes from the first inserted input.
    EXPECT_EQ(text("rw/hgcsrch.htm"),
              "<html><head><title>C</title></head><body><form>\r\n"
              "        <input type=hidden name=SelectIndex value=idxa>\r\n"
              "        <input type=hidden name=SelectIndex value=idxb>\r\n"
              "</form></body></html>");
}

// Old choices are removed even when there is nothing to put in their place.
TEST_F(SearchForms, NoIndexesLeaveNoChoices) {
    indexes({"", ""});
    putText("rw/hgssrch.htm", kForm);
    captured([&] { EXPECT_EQ(unit->updateSearchForms(), kStepDone); });
    std::string form = text("rw/hgssrch.htm");
    // The searches are case-sensitive, so the lowercase selectindex input outside the form does
    // not disturb them.
    EXPECT_EQ(form.find("SELECTINDEX"), std::string::npos);
    EXPECT_EQ(form.find("SelectIndex"), std::string::npos);
    EXPECT_NE(form.find("selectindex2"), std::string::npos);
}

TEST_F(SearchForms, AFormWithoutFormTagStopsTheWork) {
    indexes({"idxa"});
    putText("rw/hgssrch.htm", "<html><body><p>no form</p></body></html>\n");
    // A valid second form shows that the work stops at the first one, since it would otherwise be
    // rewritten.
    putText("rw/hgcsrch.htm", kForm);
    EXPECT_EQ(captured([&] { EXPECT_EQ(unit->updateSearchForms(), kStepFailed); }),
              "Updating search form hgssrch.htm\nNo <form> tag in search form " + path("rw") + "\\hgssrch.htm\n");
    EXPECT_EQ(text("rw/hgcsrch.htm"), kForm);
}

TEST_F(SearchForms, AMissingFormComesFromTheTopOfTheFirstArchive) {
    // The form lies at the top of the archive, beside a page in a folder, and "rw" has no copy of
    // it yet.
    makeArchive("rw/first.zip",
                {{"control/nav.htm", "<html><body></body></html>"},
                 {"hgssrch.htm", "<html><head><title>S</title></head><body><form></form></body></html>"}});
    auto record = std::make_unique<ComponentInfo>();
    // The component needs an open archive, because the missing form is loaded through its zip
    // reader.
    ASSERT_TRUE(record->openZip(tool.publication, "first.zip", path("rw").c_str(), ""));
    record->indexName = "first123";
    unit->components.push_back(std::move(record));
    captured([&] { EXPECT_EQ(unit->updateSearchForms(), kStepDone); });
    // The extracted form is rewritten in the same call, so the archive's plain text is not what
    // ends up on disk.
    EXPECT_EQ(text("rw/hgssrch.htm"),
              "<html><head><title>S</title></head><body><form>\r\n"
              "        <input type=hidden name=SelectIndex value=first123>\r\n</form></body></html>");
    // The form did not exist before the run, so the publication must list it as created.
    EXPECT_TRUE(tool.publication.createdFiles().contains((path("rw") + "\\hgssrch.htm").c_str()));
    EXPECT_FALSE(exists("rw/hgcsrch.htm"));  // in no archive: skipped
}

TEST_F(SearchForms, AShortWriteRaisesAndTheBackOutRestoresTheForm) {
    indexes({"idxa"});
    putText("rw/hgssrch.htm", kForm);
    // Makes the write of the form fail part way, after the page has been loaded and changed in
    // memory.
    platform::fault::shortWrite("hgssrch.htm", 1, 10);
    std::string where = path("rw") + "\\hgssrch.htm";
    try {
        captured([&] { unit->updateSearchForms(); });
        // Reached only if the call returns normally, which would mean the short write went
        // unnoticed.
        ADD_FAILURE() << "no IOException";
    } catch (const IOException& e) {
        // The exception has to carry the full path with the backslash, exactly as
        // updateSearchForms built it.
        EXPECT_EQ(std::string(e.name()), where);
    }
    // Uses the same spelling of the path as the write did; afterwards the form must equal its text
    // from before the run.
    tool.publication.backOutFile(where.c_str());
    EXPECT_EQ(text("rw/hgssrch.htm"), kForm);
}

}  // namespace
