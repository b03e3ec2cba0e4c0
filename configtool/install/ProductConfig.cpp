// The product description "helpcfg.htm": its first heading names the
// product ("name: title"), its first unordered list orders the components
// (the first word of each item, colons trimmed).
#include <algorithm>

#include "configtool/install/InstallUnit.h"
#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/MarkupTokenizer.h"
#include "configtool/markup/TagTable.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/messages/Messages.h"

namespace {

// Reads a help product's description page and turns it into a product name, a title and a
// component order for the run. readProductConfig fetches the page and the two search forms, has
// readHelpConfig parse it, then refuses a name clash and sorts the components. The order is a
// string in the ToolRun, so units of one run share it and each page read appends to it. Parsing
// removes the page from the writable directory.
const char kProductDescription[] = "helpcfg.htm";

RString withoutColons(RString word) {
    word.trim(':');
    return word;
}

// The description is not kept in the writable directory; one that was there
// before the run comes back if the run is backed out.
void removeDescription(ToolRun& run, const RString& path) { run.publication.remove(path.text()); }

// The names of the items of the first ul list, in document order.
RString listedNames(const MarkupDocument& page) {
    // Names are joined by blanks so the caller can walk them with wordAt; an item without words,
    // or whose first word is not alphanumeric, is left out.
    RString names;
    Element* list = page.first()->nextStartTagWithId(kTagUl);
    if (!list) return names;
    Element* listEnd = list->matchingEnd(kTagUl);
    for (Element* item = list->nextStartTagBefore(kTagLi, listEnd); item;
         item = item->nextStartTagBefore(kTagLi, listEnd)) {
        Element* itemEnd = item->matchingEnd(kTagLi);
        RString text = collectText(item->next(), itemEnd ? itemEnd : listEnd);
        if (text.wordCount() == 0) continue;
        RString name = withoutColons(text.wordAt(1));
        if (name.length() && name.isAlphanumeric()) names += name + " ";
    }
    return names;
}

}  // namespace

// Positions count from 1 and 0 means not listed, so unlisted components go last and tie with each
// other. The blanks around a name keep "ref" from matching inside a longer name. In " main  ref "
// main is at 1 and ref at 7, which gives -1.
int compareByListPosition(const RString& order, const ComponentInfo* const* a, const ComponentInfo* const* b) {
    unsigned pa = order.indexOf(" " + (*a)->name + " ");
    unsigned pb = order.indexOf(" " + (*b)->name + " ");
    if (pa == 0 && pb == 0) return 0;
    if (pa == 0) return 1;
    if (pb == 0) return -1;
    return pb > pa ? -1 : 1;
}

UnitStep InstallUnit::readProductConfig() {
    if (!fetchControlFile(kProductDescription)) return kStepFailed;
    // The results are ignored on purpose: a unit without search forms can still be configured.
    fetchControlFile("hgcsrch.htm");
    fetchControlFile("hgssrch.htm");
    HelpConfigRead result = readHelpConfig();
    if (result == kHelpConfigUnreadable) {
        tool->messages.error(kMsgCannotReadMarkup, kProductDescription);
        return kStepFailed;
    }
    if (result == kProductNameNotAlphanumeric) {
        tool->messages.error(kMsgInvalidProductName, productName.text());
        return kStepFailed;
    }
    // This has to follow readHelpConfig, which may only now have taken the product name from the
    // heading.
    if (hasComponent(productName)) {
        tool->messages.error(kMsgComponentNamedLikeProduct, productName.text());
        components.clear();
        return kStepFailed;
    }
    const RString& order = tool->componentOrder;
    if (order.length()) {
        // The sort must be stable: unlisted components compare equal and keep their earlier
        // relative order.
        std::stable_sort(components.begin(), components.end(), [&order](const auto& a, const auto& b) {
            const ComponentInfo* pa = a.get();
            const ComponentInfo* pb = b.get();
            return compareByListPosition(order, &pa, &pb) < 0;
        });
    }
    return kStepDone;
}

HelpConfigRead InstallUnit::readHelpConfig() {
    RString path = writableDir + "\\" + kProductDescription;
    MarkupDocument page(tool->publication, path);
    // A page with nothing after its first element counts as unreadable, just like one that fails
    // to load.
    if (!page.load() || !page.first()->next()) {
        removeDescription(*tool, path);
        tool->messages.warning(kMsgCannotReadMarkup, path.text());
        return kHelpConfigUnreadable;
    }
    // The elements are already in memory, so the file can go before any of the later returns.
    removeDescription(*tool, path);

    if (Element* heading = page.first()->nextStartTagIn(headingTags())) {
        Element* headingEnd = heading->matchingEnd(heading->tagId());
        if (!headingEnd) return kHelpConfigUnreadable;
        RString text = collectText(heading->next(), headingEnd);
        // Two words, as in "help1: Help", change neither name nor title.
        if (text.wordCount() > 2) {
            text.trim();
            // A name the unit already has wins over the heading, but it must pass the same check,
            // and the title is still taken from the heading.
            if (productName.length() == 0) productName = withoutColons(text.wordAt(1));
            if (!productName.isAlphanumeric()) return kProductNameNotAlphanumeric;
            title = text.substring(static_cast<unsigned>(text.wordStart(2)));
        }
    }

    RString order = tool->componentOrder;
    RString names = listedNames(page);
    for (int i = 1; i <= names.wordCount(); ++i) {
        RString name = names.wordAt(i);
        // Names are appended even if an earlier page listed them; the comparison finds the first
        // occurrence, so the older position holds.
        if (hasComponent(name)) order += " " + name + " ";
    }
    if (order.length()) tool->componentOrder = order;
    return kHelpConfigRead;
}
