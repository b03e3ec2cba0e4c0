// The product description "helpcfg.htm": its first heading names the
// product ("name: title"), its first unordered list orders the components
// (the first word of each item, colons trimmed).
#include <algorithm>

#include "configtool/install/InstallUnit.h"
#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/MarkupTokenizer.h"
#include "configtool/markup/TagTable.h"
#include "helpdata/FileUtil.h"
#include "helpdata/Messages.h"

RString componentOrder;

namespace {

const char kProductDescription[] = "helpcfg.htm";

RString withoutColons(RString word) {
    word.trim(':');
    return word;
}

// The description is not kept in the writable directory; one that was there
// before the run comes back if the run is backed out.
void removeDescription(const RString& path) { removeFileOfRun(path.text()); }

// The names of the items of the first ul list, in document order.
RString listedNames(const MarkupDocument& page) {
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

int compareByListPosition(const ComponentInfo* const* a, const ComponentInfo* const* b) {
    unsigned pa = componentOrder.indexOf(" " + (*a)->name + " ");
    unsigned pb = componentOrder.indexOf(" " + (*b)->name + " ");
    if (pa == 0 && pb == 0) return 0;
    if (pa == 0) return 1;
    if (pb == 0) return -1;
    return pb > pa ? -1 : 1;
}

int InstallUnit::readProductConfig() {
    if (!fetchControlFile(kProductDescription)) return 1;
    fetchControlFile("hgcsrch.htm");
    fetchControlFile("hgssrch.htm");
    int result = readHelpConfig();
    if (result == 1) {
        errorMessage(kMsgCannotReadMarkup, kProductDescription);
        return 1;
    }
    if (result == 2) {
        errorMessage(kMsgInvalidProductName, productName.text());
        return 1;
    }
    if (hasComponent(productName)) {
        errorMessage(kMsgComponentNamedLikeProduct, productName.text());
        components.clear();
        return 1;
    }
    if (componentOrder.length()) {
        std::stable_sort(components.begin(), components.end(), [](const auto& a, const auto& b) {
            const ComponentInfo* pa = a.get();
            const ComponentInfo* pb = b.get();
            return compareByListPosition(&pa, &pb) < 0;
        });
    }
    return 0;
}

int InstallUnit::readHelpConfig() {
    RString path = writableDir + "\\" + kProductDescription;
    MarkupDocument page(path);
    if (!page.load() || !page.first()->next()) {
        removeDescription(path);
        warningMessage(kMsgCannotReadMarkup, path.text());
        return 1;
    }
    removeDescription(path);

    if (Element* heading = page.first()->nextStartTagIn(headingTags())) {
        Element* headingEnd = heading->matchingEnd(heading->tagId());
        if (!headingEnd) return 1;
        RString text = collectText(heading->next(), headingEnd);
        if (text.wordCount() > 2) {
            text.trim();
            if (productName.length() == 0) productName = withoutColons(text.wordAt(1));
            if (!productName.isAlphanumeric()) return 2;
            title = text.substring(static_cast<unsigned>(text.wordStart(2)));
        }
    }

    RString order = componentOrder;
    RString names = listedNames(page);
    for (int i = 1; i <= names.wordCount(); ++i) {
        RString name = names.wordAt(i);
        if (hasComponent(name)) order += " " + name + " ";
    }
    if (order.length()) componentOrder = order;
    return 0;
}
