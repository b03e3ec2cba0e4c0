// The search forms "hgssrch.htm" and "hgcsrch.htm": their form gets one
// hidden SelectIndex input per distinct index name of the unit.
#include "configtool/install/InstallUnit.h"
#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/TagTable.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/MemberFile.h"

namespace {

// Rewrites the search forms so that they offer the indexes of the unit's current components. For
// each form, a missing file is first looked for in the first component's archive; then the page is
// parsed, old choices are dropped, new ones are inserted after the form tag and the page is
// written back through the publication. A form that cannot be loaded is skipped, while one without
// a form tag ends the work at once.
const char* const kSearchForms[] = {"hgssrch.htm", "hgcsrch.htm"};

// The whole name must match after lowercasing and removing quotes, so 'SELECTINDEX' is accepted
// and "selectindex2" is not.
bool isIndexChoice(Element* e) {
    if (e->kind() != kStartTag || e->tagId() != kTagInput) return false;
    RString name = lowerCopy(e->getAttribute("name"));
    name.trim('\'');
    name.trim('"');
    return name == "selectindex";
}

// Deletes every element from first up to stop (excluded) that drop accepts.
template <class Drop>
void dropElements(Element* first, const Element* stop, Drop drop) {
    for (Element* e = first; e && e != stop;) {
        // The successor is fetched first because e may be deleted in the next step.
        Element* next = e->next();
        if (drop(e)) e->unlinkRange(e);  // the chain handed back deletes it
        e = next;
    }
}

}  // namespace

UnitStep InstallUnit::updateSearchForms() {
    for (const char* form : kSearchForms) {
        RString path = writableDir + "\\" + form;
        if (!components.empty() && !fileThere(tool->publication, path.text())) {
            EditBuffer member;
            ZipReader* zip = components.front()->zip();
            // If the archive lacks the form too, nothing is written and the load below fails,
            // which skips the form.
            if (zip && zip->loadMember(member, form) == ZipReader::kRead)
                writeMemberFile(tool->publication, member, path.text());
        }
        MarkupDocument page(tool->publication, path);
        if (!page.load()) continue;
        tool->messages.info(kMsgUpdatingSearchForm, form);
        Element* start = page.first()->nextStartTagWithId(kTagForm);
        if (!start) {
            tool->messages.warning(kMsgNoFormTag, path.text());
            return kStepFailed;
        }
        Element* end = start->matchingEnd(kTagForm);
        // The choices must go first: removing one can bring two blanks together, which the second
        // pass then reduces to one.
        dropElements(start->next(), end, isIndexChoice);
        dropElements(start->next(), end, [](Element* e) {
            return e->kind() == kBlank && e->previous() != nullptr && e->previous()->kind() == kBlank;
        });

        // Starts as one blank so that each name can be searched with a blank on both sides; after
        // idxa and idxb it is " idxa idxb ".
        RString seen = " ";
        Element* anchor = start;
        for (auto& record : components) {
            const RString& name = record->indexName;
            if (name.length() == 0 || seen.contains((" " + name + " ").text())) continue;
            RString input = RString(anchor == start ? "\n" : "") +
                            "        <input type=hidden name=SelectIndex value=" + name + ">\n";
            // Moving the anchor on keeps the inputs in component order; inserting each right after
            // the form tag would reverse them.
            anchor = anchor->insertListAfter(makeElement<TextElement>(input));
            seen += name + " ";
        }
        RString text = listText(page.first());
        tool->publication.writeText(path.text(), text.text(), text.length());
    }
    // A failure already recorded in the unit is reported even when both forms went through.
    return failed ? kStepFailed : kStepDone;
}
