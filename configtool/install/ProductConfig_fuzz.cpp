// Fuzz target: the reader of the product description "helpcfg.htm"
// (InstallUnit::readHelpConfig) over a page of arbitrary bytes, for a unit
// whose components are main and guide.
//
// Input: byte 0 bit 0 gives the unit the product name "prod" beforehand
// (as /prod does); the rest is the page.
//
// Checked: the result is one of the reader's; a product name it read is
// alphanumeric; the component order names only the unit's components;
// the description does not stay in the writable directory.
#include <cstdint>
#include <memory>
#include <string>

#include "configtool/install/InstallUnit.h"
#include "configtool/run/ToolRun.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string page = fuzzsupport::scratchPath("helpcfg.htm");
    fuzzsupport::writeFile(page, data + 1, size - 1);
    ToolRun tool;
    fuzzsupport::quietMessages(tool.messages);
    InstallUnit unit((data[0] & 1) ? RString("prod") : RString(), fuzzsupport::scratch().c_str(), RString(), false,
                     &tool, RString());
    for (const char* name : {"main", "guide"}) {
        unit.components.push_back(std::make_unique<ComponentInfo>());
        unit.components.back()->name = name;
    }
    HelpConfigRead result = unit.readHelpConfig();
    FUZZ_CHECK(result == kHelpConfigRead || result == kHelpConfigUnreadable || result == kProductNameNotAlphanumeric);
    if (result == kHelpConfigRead && unit.productName.length()) FUZZ_CHECK(unit.productName.isAlphanumeric());
    const RString& order = tool.componentOrder;
    for (int i = 1; i <= order.wordCount(); ++i) FUZZ_CHECK(order.wordAt(i) == "main" || order.wordAt(i) == "guide");
    FUZZ_CHECK(!platform::fileExists(page.c_str()));
    fuzzsupport::forgetChanges(tool.publication);
    return 0;
}
