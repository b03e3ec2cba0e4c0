// Fuzz target: the search-form rewriting (InstallUnit::updateSearchForms)
// of a form page of arbitrary bytes.
//
// Input: byte 0 bits 0 to 3 give the unit's four components their index
// names ("idxa", "idxb", "IDXA", "idxa"; none where the bit is clear), bit
// 4 makes "hgcsrch.htm" the same page as "hgssrch.htm"; the rest is the
// page.
//
// Checked: a page that does not load stays as it was; one without a form
// stays too and stops the work (kStepFailed); a rewritten form, loaded
// again, holds between its start tag and its end exactly one SelectIndex
// input per distinct index name, in the components' order, and no other
// (unless the page ends inside the form start tag).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configtool/install/InstallUnit.h"
#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/TagTable.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileUtil.h"
#include "tests/support/FuzzSupport.h"

namespace {

using fuzzsupport::readFile;

bool isSelectIndex(Element* e) {
    if (e->kind() != kStartTag || e->tagId() != kTagInput) return false;
    RString name = lowerCopy(e->getAttribute("name"));
    name.trim('\'');
    name.trim('"');
    return name == "selectindex";
}

// kCutForm: the form start tag is cut off by the end of the page (no ">"),
// so what follows it in the rewritten page reads as its attributes.
enum class Form { kUnreadable, kNoForm, kCutForm, kForm };

Form formOf(const std::string& path) {
    MarkupDocument page(diskFiles(), path.c_str());
    if (!page.load()) return Form::kUnreadable;
    Element* form = page.first()->nextStartTagWithId(kTagForm);
    if (!form) return Form::kNoForm;
    const RString& text = form->text();
    return text.length() && text.text()[text.length() - 1] == '>' ? Form::kForm : Form::kCutForm;
}

// The SelectIndex values inside the first form of the page at path.
std::vector<std::string> choices(const std::string& path) {
    std::vector<std::string> values;
    MarkupDocument page(diskFiles(), path.c_str());
    FUZZ_CHECK(page.load());
    Element* form = page.first()->nextStartTagWithId(kTagForm);
    FUZZ_CHECK(form != nullptr);
    Element* end = form->matchingEnd(kTagForm);
    for (Element* e = form->next(); e && e != end; e = e->next())
        if (isSelectIndex(e)) values.push_back(e->getAttribute("value").text());
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string folder = [] {
        std::string f = fuzzsupport::scratchPath("w");
        FUZZ_CHECK(platform::makeDirectory(f.c_str()));
        return f;
    }();
    const std::string forms[] = {folder + "/hgssrch.htm", folder + "/hgcsrch.htm"};
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const std::string& form : forms) platform::removeFile(form.c_str());
    fuzzsupport::writeFile(forms[0], page);
    if (data[0] & 16) fuzzsupport::writeFile(forms[1], page);

    ToolRun tool;
    fuzzsupport::quietMessages(tool.messages);
    InstallUnit unit(RString("prod"), folder.c_str(), RString(), false, &tool, RString());
    const char* const names[] = {"idxa", "idxb", "IDXA", "idxa"};
    std::vector<std::string> distinct;
    for (int i = 0; i < 4; ++i) {
        unit.components.push_back(std::make_unique<ComponentInfo>());
        if (!(data[0] & (1 << i))) continue;
        unit.components.back()->indexName = names[i];
        bool seen = false;
        for (const std::string& d : distinct) seen = seen || d == names[i];
        if (!seen) distinct.push_back(names[i]);
    }
    Form first = formOf(forms[0]);
    UnitStep result = unit.updateSearchForms();
    if (first == Form::kUnreadable || first == Form::kNoForm) FUZZ_CHECK(readFile(forms[0]) == page);
    if (first == Form::kNoForm) FUZZ_CHECK(result == kStepFailed);
    if (first == Form::kForm) FUZZ_CHECK(choices(forms[0]) == distinct);
    if (first == Form::kForm && (data[0] & 16)) FUZZ_CHECK(choices(forms[1]) == distinct && result == kStepDone);
    if (first == Form::kForm && !(data[0] & 16)) FUZZ_CHECK(result == kStepDone);
    fuzzsupport::forgetChanges(tool.publication);
    return 0;
}
