// Registration of a unit's indexes, as install and regen run it after the
// unit's navigation was built.
#include "configtool/install/InstallUnit.h"
#include "tests/support/SearchIndexTest.h"

namespace {

// Checks registerIndexes through the commands it logs: start, list and stop of the server, then
// one sxrmtupd and one sxrdomap per accepted index in component order, then the start again.
TEST_F(SearchIndexes, AUnitRegistersItsIndexesBetweenStopAndStart) {
    setenv("SXRINSTSRV", "/srv", 1);
    InstallUnit unit("prod", (dir + "/rw").c_str(), "", 0, tool.get(), "");
    unit.componentList = "main.zip guide.zip extra.zip";
    component("main", {{"helpidx1/a.ixd", "a"}}, "");
    component("guide", {{"helpgui1/b.ixd", "b"}}, "");
    component("extra", {}, "");
    records.clear();
    ASSERT_EQ(unit.loadComponents(), kStepDone);
    // The index names are set after loading because loadComponents replaces the records. The first
    // one, "helpidx1", supplies the prefix that the others are measured by; "helpgui1" shares it.
    unit.component(0).indexName = "helpidx1";
    unit.component(1).indexName = "helpgui1";
    unit.component(2).indexName = "xtraidx1";  // another prefix: dropped
    EXPECT_EQ(unit.registerIndexes(), kStepDone);
    const std::string s = "SXRINSTSRV=[/srv]";
    std::string mt = "[sxrmtupd] [-m] [@] [-i] [@/rw\\";
    EXPECT_EQ(log(),
              line("[sxrss] [start] [server]", s) + line("[sxrixlst]", s) + line("[sxrss] [stop] [server]", s) +
                  line(mt + "helpidx1] [-w] [@/rw\\work] [-n] [HELPIDX1]", s) +
                  line("[sxrdomap] [@] [-c] [HELPIDX1] [" + kServer + "en_us/prod/Extract/0/main/] [prod:main]", s) +
                  line(mt + "helpgui1] [-w] [@/rw\\work] [-n] [HELPGUI1]", s) +
                  line("[sxrdomap] [@] [-c] [HELPGUI1] [" + kServer + "en_us/prod/Extract/0/guide/] [prod:guide]", s) +
                  line("[sxrss] [start] [server]", s));
    // The refused name is blanked in the record itself, so a later storeInConfig stores no index
    // for this component.
    EXPECT_EQ(std::string(unit.component(2).indexName.text()), "");

    // No index names: no command at all.
    put("standin.log", "");
    // With no index name there is no prefix, and registerIndexes returns kStepDone before it sets
    // up the engine.
    InstallUnit bare("prod", (dir + "/rw").c_str(), "", 0, tool.get(), "");
    bare.componentList = "extra.zip";
    ASSERT_EQ(bare.loadComponents(), kStepDone);
    EXPECT_EQ(bare.registerIndexes(), kStepDone);
    EXPECT_EQ(log(), "");
}

}  // namespace
