// The tag table of kohcfg's markup reader: the recognised tag names, how a
// tag's text is reduced to a name, and the fixed sets of tag ids that the
// normalisation passes and the readers work with.
//
// Tag ids are small numbers, 0 for "no recognised tag". They live only in
// memory for one run; nothing stores them. 64 names share 63 ids ("s" and
// "strike" are one tag); 3, 11, 18, 35 and 38 are unused.
#ifndef KOH_CONFIGTOOL_MARKUP_TAGTABLE_H
#define KOH_CONFIGTOOL_MARKUP_TAGTABLE_H

#include <cstdint>
#include <initializer_list>

enum TagId : unsigned char {
    kTagNone = 0,
    kTagAddress = 1,
    kTagApplet = 2,
    kTagA = 4,
    kTagBase = 5,
    kTagBig = 6,
    kTagBlockquote = 7,
    kTagBody = 8,
    kTagBr = 9,
    kTagB = 10,
    kTagCenter = 12,
    kTagCite = 13,
    kTagCode = 14,
    kTagDd = 15,
    kTagDfn = 16,
    kTagDir = 17,
    kTagDl = 19,
    kTagDt = 20,
    kTagEm = 21,
    kTagFont = 22,
    kTagForm = 23,
    kTagH1 = 24,
    kTagH2 = 25,
    kTagH3 = 26,
    kTagH4 = 27,
    kTagH5 = 28,
    kTagH6 = 29,
    kTagHr = 30,
    kTagHead = 31,
    kTagHtml = 32,
    kTagImg = 33,
    kTagInput = 34,
    kTagI = 36,
    kTagKbd = 37,
    kTagLi = 39,
    kTagMap = 40,
    kTagMenu = 41,
    kTagMeta = 42,
    kTagOl = 43,
    kTagOption = 44,
    kTagParam = 45,
    kTagPre = 46,
    kTagP = 47,
    kTagSamp = 48,
    kTagScript = 49,
    kTagSelect = 50,
    kTagSmall = 51,
    kTagStrike = 52,  // also "s"
    kTagStrong = 53,
    kTagStyle = 54,
    kTagSub = 55,
    kTagSup = 56,
    kTagTable = 57,
    kTagTd = 58,
    kTagTextarea = 59,
    kTagTextflow = 60,
    kTagTh = 61,
    kTagTitle = 62,
    kTagTr = 63,
    kTagTt = 64,
    kTagUl = 65,
    kTagU = 66,
    kTagVar = 67,
    kTagPlaintext = 68,
    kTagLast = kTagPlaintext
};

// The tag id of a tag's text ('<A HREF=x>', "</ul>", or only its first word
// "<a"), 0 when the name is not recognised. Only the first 254 characters
// count; one ">" at their end is dropped; the first character is skipped
// unseen (normally "<"), then a "/"; the name ends before the first space,
// LF, CR or TAB and is compared, lower-cased (A-Z only), with the table.
TagId tagIdOf(const char* text);

// A set of tag ids 1 to 68; 0 is never a member.
class TagSet {
public:
    TagSet() = default;
    TagSet(std::initializer_list<TagId> ids);
    void add(TagId id);
    // Whether id is 1 or more and a member.
    bool contains(unsigned id) const {
        return id >= 1 && id <= kTagLast && ((bits_[id / kWordBits] >> (id % kWordBits)) & 1u) != 0;
    }
    int size() const;

private:
    static constexpr unsigned kWordBits = 64;
    uint64_t bits_[kTagLast / kWordBits + 1] = {};
};

// The sets the tool uses (each built once, on first use).
const TagSet& headingTags();                  // h1 to h6
const TagSet& inlineTags();                   // tags that do not end a paragraph
const TagSet& paragraphStartingInlineTags();  // inline tags before which loose text opens a paragraph
const TagSet& blockEndTags();                 // end tags after which loose text opens a paragraph
const TagSet& listTags();                     // li, ol, menu, dir, ul
const TagSet& definitionListTags();           // dl, dt, dd
const TagSet& trimBeforeTags();               // tags before which a text loses its trailing blanks

#endif
