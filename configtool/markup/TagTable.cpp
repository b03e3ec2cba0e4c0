/*
 * Turns the text of a tag into a small numeric id and groups those ids into fixed sets. tagIdOf
 * copies the name out of the text in lower case and looks it up in a sorted table by binary
 * search. TagSet keeps one bit per id, and the functions at the end each hand out one shared
 * constant set. A new tag needs its id in the enum, a row at the right place in the table and,
 * where it applies, an entry in the sets.
 */
#include "configtool/markup/TagTable.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace {

struct TagName {
    const char* name;
    TagId id;
};

// Sorted by name (strcmp order) for the binary search in tagIdOf.
const TagName kTagNames[] = {
    {"a", kTagA},
    {"address", kTagAddress},
    {"applet", kTagApplet},
    {"b", kTagB},
    {"base", kTagBase},
    {"big", kTagBig},
    {"blockquote", kTagBlockquote},
    {"body", kTagBody},
    {"br", kTagBr},
    {"center", kTagCenter},
    {"cite", kTagCite},
    {"code", kTagCode},
    {"dd", kTagDd},
    {"dfn", kTagDfn},
    {"dir", kTagDir},
    {"dl", kTagDl},
    {"dt", kTagDt},
    {"em", kTagEm},
    {"font", kTagFont},
    {"form", kTagForm},
    {"h1", kTagH1},
    {"h2", kTagH2},
    {"h3", kTagH3},
    {"h4", kTagH4},
    {"h5", kTagH5},
    {"h6", kTagH6},
    {"head", kTagHead},
    {"hr", kTagHr},
    {"html", kTagHtml},
    {"i", kTagI},
    {"img", kTagImg},
    {"input", kTagInput},
    {"kbd", kTagKbd},
    {"li", kTagLi},
    {"map", kTagMap},
    {"menu", kTagMenu},
    {"meta", kTagMeta},
    {"ol", kTagOl},
    {"option", kTagOption},
    {"p", kTagP},
    {"param", kTagParam},
    {"plaintext", kTagPlaintext},
    {"pre", kTagPre},
    {"s", kTagStrike},
    {"samp", kTagSamp},
    {"script", kTagScript},
    {"select", kTagSelect},
    {"small", kTagSmall},
    {"strike", kTagStrike},
    {"strong", kTagStrong},
    {"style", kTagStyle},
    {"sub", kTagSub},
    {"sup", kTagSup},
    {"table", kTagTable},
    {"td", kTagTd},
    {"textarea", kTagTextarea},
    {"textflow", kTagTextflow},
    {"th", kTagTh},
    {"title", kTagTitle},
    {"tr", kTagTr},
    {"tt", kTagTt},
    {"u", kTagU},
    {"ul", kTagUl},
    {"var", kTagVar},
};

// Bounds both the scan of the text and the name buffer, so a long tag is cut here instead of
// overrunning name.
const size_t kMaxTagText = 254;

}  // namespace

TagId tagIdOf(const char* text) {
    if (!text) return kTagNone;
    size_t n = 0;
    while (n < kMaxTagText && text[n] != '\0') ++n;
    // Only one ">" goes: "<i>>" leaves the name "i>", which is not found.
    if (n > 0 && text[n - 1] == '>') --n;
    // With a text of one character or none, start is not below n, so the loop copies nothing and
    // the result is kTagNone.
    size_t start = 1;
    if (start < n && text[start] == '/') ++start;
    char name[kMaxTagText + 1];
    size_t len = 0;
    for (size_t i = start; i < n; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') break;
        name[len++] = platform::asciiLower(c);
    }
    if (len == 0) return kTagNone;
    name[len] = '\0';
    const TagName* end = kTagNames + sizeof kTagNames / sizeof kTagNames[0];
    // lower_bound gives the first name not less than the key, which need not be equal: "h7" lands
    // on "head", and a key after "var" lands on end. Both cases are caught by the test that
    // follows.
    const TagName* hit = std::lower_bound(
        kTagNames, end, name, [](const TagName& t, const char* key) { return std::strcmp(t.name, key) < 0; });
    return hit != end && std::strcmp(hit->name, name) == 0 ? hit->id : kTagNone;
}

TagSet::TagSet(std::initializer_list<TagId> ids) {
    for (TagId id : ids) add(id);
}

void TagSet::add(TagId id) {
    // The range check keeps the index inside the two words of bits_ and drops 0. Id 68 goes to
    // word 1, bit 4.
    if (id >= 1 && id <= kTagLast) bits_[id / kWordBits] |= uint64_t{1} << (id % kWordBits);
}

int TagSet::size() const {
    int count = 0;
    for (unsigned id = 1; id <= kTagLast; ++id)
        if (contains(id)) ++count;
    return count;
}

// The function-local static is built on the first call, so the set is ready even when another
// static initialiser asks for it. The reference stays valid until the program exits.
const TagSet& headingTags() {
    static const TagSet set{kTagH1, kTagH2, kTagH3, kTagH4, kTagH5, kTagH6};
    return set;
}

const TagSet& inlineTags() {
    static const TagSet set{kTagTt,  kTagI,      kTagB,    kTagU,      kTagStrike, kTagBig,     kTagSmall,
                            kTagSup, kTagSub,    kTagEm,   kTagStrong, kTagDfn,    kTagCode,    kTagSamp,
                            kTagKbd, kTagVar,    kTagCite, kTagA,      kTagImg,    kTagFont,    kTagApplet,
                            kTagBr,  kTagScript, kTagMap,  kTagInput,  kTagSelect, kTagTextarea};
    return set;
}

// The inline set without applet, br, script, map, input, select and textarea. An inline tag that
// should also open a paragraph has to be added to both lists.
const TagSet& paragraphStartingInlineTags() {
    static const TagSet set{kTagTt,  kTagI,   kTagB,    kTagU,      kTagStrike, kTagBig,  kTagSmall,
                            kTagSup, kTagSub, kTagEm,   kTagStrong, kTagDfn,    kTagCode, kTagSamp,
                            kTagKbd, kTagVar, kTagCite, kTagA,      kTagImg,    kTagFont};
    return set;
}

// menu and dir are in listTags but not here, so their end tags do not count.
const TagSet& blockEndTags() {
    static const TagSet set{kTagH1, kTagH2, kTagH3, kTagH4, kTagH5, kTagH6, kTagP, kTagUl, kTagOl, kTagDl, kTagTable};
    return set;
}

const TagSet& listTags() {
    static const TagSet set{kTagLi, kTagOl, kTagMenu, kTagDir, kTagUl};
    return set;
}

const TagSet& definitionListTags() {
    static const TagSet set{kTagDl, kTagDt, kTagDd};
    return set;
}

// Contains the whole of headingTags, listTags and definitionListTags, plus address, blockquote,
// br, center and p. The ids are written out again, so a change to one of those sets does not carry
// over.
const TagSet& trimBeforeTags() {
    static const TagSet set{kTagAddress, kTagBlockquote, kTagBr, kTagCenter, kTagDd, kTagDir, kTagDl,
                            kTagDt,      kTagH1,         kTagH2, kTagH3,     kTagH4, kTagH5,  kTagH6,
                            kTagLi,      kTagMenu,       kTagOl, kTagP,      kTagUl};
    return set;
}
