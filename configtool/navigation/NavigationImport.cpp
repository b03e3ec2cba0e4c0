// Loading a navigation page: include directives, link rebasing, the index
// name and the heading; then the conversion (NavigationConvert.cpp).
//
// An include directive is a list item whose first text begins with "!":
//   <li>!sub.htm(doc/sub) Sub topics
// The first word names the page ("!" and ":" trimmed from its ends), the
// part in parentheses the base put before its links. The item keeps the
// words after the first; the lists of the page are spliced in after the
// text (after the item's link when the text is inside one), so they become
// the item's children and their own directives are expanded in turn.
#include "configtool/navigation/NavigationImport.h"

#include <memory>
#include <set>
#include <string>

#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/MarkupTokenizer.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/publish/MemberFile.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

namespace {

const TagSet& listStartTags() {
    static const TagSet set{kTagUl, kTagOl, kTagMenu};
    return set;
}

// value with its enclosing double and single quotes removed.
RString unquoted(RString value) {
    value.trim('"').trim('\'');
    return value;
}

// One include directive, read from its text.
struct Directive {
    RString page;
    RString base;
    bool hasBase = false;
    RString rest;  // the text from the second word on
};

Directive readDirective(const RString& text) {
    Directive d;
    RString word = text.wordAt(1);
    word.trim('!').trim(':');
    unsigned open = word.indexOf("(");
    if (open) {
        unsigned close = word.indexOf(")", static_cast<int>(open) + 1);
        d.base = close ? word.substring(open + 1, close - open - 1) : word.substring(open + 1);
        d.hasBase = true;
        d.page = word.substring(1, open - 1);
    } else {
        d.page = word;
    }
    int second = text.wordStart(2);
    if (second) d.rest = text.substring(static_cast<unsigned>(second));
    return d;
}

// The pages already in the document, in lower case: "control/nav.htm" and
// every page a directive named (a name is one word, so an empty one names
// nothing). One set, so each directive is checked at once.
class VisitedPages {
public:
    VisitedPages() : names_{"control/nav.htm"} {}
    bool contains(const RString& name) const { return names_.count(lowerCopy(name).text()) != 0; }
    void add(const RString& name) {
        if (name.length()) names_.insert(lowerCopy(name).text());
    }

private:
    std::set<std::string> names_;
};

// What the expansion of one page's directives shares: the pages visited,
// and the archive their members come from ("" for files), opened once.
struct Includes {
    Includes(Publication& runOf, const RString& path) : run(runOf), archivePath(path) {}
    Publication& run;
    VisitedPages visited;
    RString archivePath;
    std::unique_ptr<ZipReader> archive;
};

// Loads the page a directive names into document: a member of the archive
// (under its name or under "control/") when there is an archive, else the
// file of that name. false when it does not load.
bool loadIncludedPage(const RString& page, Includes& includes, std::unique_ptr<MarkupDocument>& document) {
    if (includes.archivePath.length() == 0) {
        document = std::make_unique<MarkupDocument>(includes.run, page);
        return document->load();
    }
    // A page from an archive includes only members of that archive.
    if (!includes.archive) includes.archive = std::make_unique<ZipReader>(includes.run, includes.archivePath.text());
    ZipReader& archive = *includes.archive;
    EditBuffer member;
    if (archive.loadMember(member, page.text()) != ZipReader::kRead &&
        archive.loadMember(member, (RString("control/") + page).text()) != ZipReader::kRead)
        return false;
    ScratchFile copy = writeTemporaryMemberFile(includes.run, member, "navhtm");
    document = std::make_unique<MarkupDocument>(includes.run, copy.path().c_str());
    return document->load();
}

// Puts base + "/" before every link of the document that is not empty and
// does not begin with "$".
void rebaseLinks(MarkupDocument& document, const RString& base) {
    for (Element* a = document.first()->nextStartTagWithId(kTagA); a; a = a->nextStartTagWithId(kTagA)) {
        RString link = unquoted(a->getAttribute("href"));
        if (link.length() == 0 || link.charAt(1) == '$') continue;
        a->setAttribute("href", RString("\"") + base + "/" + link + "\"");
    }
}

// Cuts the run of lists of the document out of it: from its first list
// start tag to the matching end of the last list that follows. Empty when
// the document has no list.
ElementChain cutListBlock(MarkupDocument& document) {
    Element* start = document.first()->nextStartTagIn(listStartTags());
    if (!start) return nullptr;
    Element* end = start->matchingEnd(start->tagId());
    if (!end) return start->unlinkRange(start);
    for (;;) {
        Element* next = end->nextStartTagIn(listStartTags());
        Element* nextEnd = next ? next->matchingEnd(next->tagId()) : nullptr;
        if (!nextEnd) break;
        end = nextEnd;
    }
    return start->unlinkRange(end);
}

// Expands the directive whose text is element text; returns the element
// after which the search for list items goes on, none when the page named is
// already included.
Element* expandDirective(Element* text, Includes& includes) {
    Directive d = readDirective(text->text());
    text->setText(d.rest);
    if (includes.visited.contains(d.page)) return nullptr;
    includes.visited.add(d.page);

    std::unique_ptr<MarkupDocument> included;
    if (!loadIncludedPage(d.page, includes, included)) return text;
    if (d.hasBase) rebaseLinks(*included, d.base);
    ElementChain block = cutListBlock(*included);
    if (!block) return text;
    Element* at = text;
    Element* after = text->next();
    if (after && after->kind() == kStartTag && after->tagId() == kTagA) {
        Element* end = after->matchingEnd(kTagA);
        if (end && end->next()) at = end;
    }
    at->insertListAfter(std::move(block));
    return at;
}

// Expands every include directive of the document, those of included pages
// too. false when a page would be included a second time.
bool expandIncludes(Publication& run, MarkupDocument& document, const RString& archivePath) {
    Includes includes(run, archivePath);
    for (Element* li = document.first()->nextStartTagWithId(kTagLi); li;) {
        Element* text = li->nextOfKind(kText);
        if (!text) break;
        Element* from = text;
        if (text->chars()[0] == '!') {
            from = expandDirective(text, includes);
            if (!from) return false;
        }
        li = from->nextStartTagWithId(kTagLi);
    }
    return true;
}

// The content of the first meta tag named "indexname" with a content, upper-cased.
RString readIndexName(MarkupDocument& document) {
    for (Element* m = document.first()->nextStartTagWithId(kTagMeta); m; m = m->nextStartTagWithId(kTagMeta)) {
        if (lowerCopy(unquoted(m->getAttribute("name"))) != "indexname") continue;
        RString content = unquoted(m->getAttribute("content"));
        if (content.length()) return content.toUpper();
    }
    return RString();
}

}  // namespace

NavImportResult loadNavHtm(Publication& run, const RString& pagePath, const RString& databasePath, RString& indexName,
                           RString& heading, int componentNumber, const RString& archivePath) {
    MarkupDocument document(run, pagePath);
    if (!document.load()) return kNavImportFailed;
    if (!expandIncludes(run, document, archivePath)) return kNavRecursiveInclude;
    if (indexName.length() == 0) indexName = readIndexName(document);
    if (Element* h = document.first()->nextStartTagIn(headingTags()))
        heading = collectText(h, h->matchingEnd(h->tagId()));
    return convertNavHtm(run, &document, databasePath, componentNumber);
}
