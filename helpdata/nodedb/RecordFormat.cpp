/*
 * Translates node records between memory and the bytes of a database file, for two layouts that
 * differ in field widths. A constexpr builder computes both offset tables, and the functions then
 * work from whichever table they are given. Writing goes through encodeRecord, which sizes its
 * buffer with recordSize. Reading starts with decodeHeader; once it succeeds, the lengths it
 * filled in give the record's size and the places of its strings. Nothing here touches a file or
 * keeps state between calls.
 */
#include "helpdata/nodedb/RecordFormat.h"

#include <cstring>

#include "helpdata/files/ByteOrder.h"

namespace {

// Both layouts are built one way: the fields follow the magic in a fixed
// order, each at the running sum of the widths before it.
constexpr RecordLayout makeLayout(int typeW, int bookW, int linkW, int componentW, int levelW, int fileLenW,
                                  int titleLenW, int auxLenW, int extraCount, int bucketW) {
    RecordLayout l{};
    l.unit = 16;
    l.magicWidth = 2;
    l.typeWidth = typeW;
    l.bookWidth = bookW;
    l.parentWidth = l.firstChildWidth = l.previousWidth = l.nextWidth = l.hashNextWidth = linkW;
    l.componentWidth = componentW;
    l.levelWidth = levelW;
    l.fileLengthWidth = fileLenW;
    l.titleLengthWidth = titleLenW;
    l.auxLengthWidth = auxLenW;
    l.reserved = 0;
    int at = l.magicWidth;
    // The comma makes each line store the offset first and then move on. A width of 0 leaves the
    // position alone: in the configuration layout the book id and the parent both get offset 10.
    l.typeOffset = at, at += typeW;
    l.bookOffset = at, at += bookW;
    l.parentOffset = at, at += linkW;
    l.firstChildOffset = at, at += linkW;
    l.previousOffset = at, at += linkW;
    l.nextOffset = at, at += linkW;
    l.hashNextOffset = at, at += linkW;
    l.componentOffset = at, at += componentW;
    l.levelOffset = at, at += levelW;
    l.fileLengthOffset = at, at += fileLenW;
    l.titleLengthOffset = at, at += titleLenW;
    l.auxLengthOffset = at, at += auxLenW;
    // 0 marks a layout without extra strings; a real offset cannot be 0, as the magic lies there.
    l.extraLengthsOffset = extraCount > 0 ? at : 0;
    at += extraCount * kExtraLengthWidth;
    l.stringAreaOffset = at;
    l.headerSize = at;
    l.extraCount = extraCount;
    l.bucketWidth = bucketW;
    // The file starts with the hash buckets, followed by the root id and then the records: 256
    // buckets of 4 bytes put the root id at 1024 and the first record at 1028.
    l.rootIdOffset = kBucketCount * bucketW;
    l.firstRecordOffset = l.rootIdOffset + kRootIdWidth;
    return l;
}

constexpr RecordLayout kNavigation = makeLayout(1, 3, 4, 2, 1, 2, 2, 1, 0, 4);
constexpr RecordLayout kConfiguration = makeLayout(8, 0, 2, 2, 1, 1, 2, 2, 2, 2);

// The offsets as the format's tables give them.
// NOLINTBEGIN(readability-magic-numbers)
static_assert(kNavigation.auxLengthOffset == 33 && kNavigation.headerSize == 34 && kNavigation.rootIdOffset == 1024 &&
                  kNavigation.firstRecordOffset == 1028,
              "navigation layout");
// Traced through the builder: magic 2 and type 8 give parent at 10; five links of 2 bytes lead to
// 20, component and level to 23, the three string lengths to 28, and two extra lengths to 32.
static_assert(kConfiguration.parentOffset == 10 && kConfiguration.auxLengthOffset == 26 &&
                  kConfiguration.extraLengthsOffset == 28 && kConfiguration.headerSize == 32 &&
                  kConfiguration.rootIdOffset == 512 && kConfiguration.firstRecordOffset == 516,
              "configuration layout");
// NOLINTEND(readability-magic-numbers)

bool fits(uint32_t value, int width) { return width == 0 || width >= 4 || value < (1u << (8 * width)); }

// Counts the terminator, so null gives 0 and an empty string gives 1; the two stay distinct in the
// file.
uint32_t lengthOf(const char* s) { return s ? static_cast<uint32_t>(std::strlen(s) + 1) : 0; }

size_t roundUp(size_t n, int unit) { return (n + unit - 1) / unit * unit; }

// Caps the count so that loops over the extra strings stay inside their arrays.
int extraCountOf(const RecordLayout& layout) {
    return layout.extraCount < kMaxExtraStrings ? layout.extraCount : kMaxExtraStrings;
}

}  // namespace

// Copied from constexpr values, so both tables are ready before dynamic initialization runs in
// other files.
const RecordLayout kNavigationLayout = kNavigation;
const RecordLayout kConfigurationLayout = kConfiguration;

size_t recordSize(const RecordLayout& layout, const RecordStrings& s) {
    size_t n = layout.headerSize + lengthOf(s.file) + lengthOf(s.title) + lengthOf(s.aux);
    // An extra string adds its text plus two bytes, though its length field is already part of
    // headerSize. A configuration record without strings thus takes 32 + 4 bytes, rounded up to
    // 48.
    for (int i = 0; i < extraCountOf(layout); ++i) n += kExtraLengthWidth + (s.extra[i] ? std::strlen(s.extra[i]) : 0);
    return roundUp(n, layout.unit);
}

// Returns null on success, or the name of the first field whose value is too wide for the layout;
// out is then partly filled and must not be written. Without strings the buffer ends before the
// string lengths, 29 bytes for navigation, so a header can be rewritten over a stored record while
// its lengths and strings stay.
const char* encodeRecord(const RecordLayout& layout, const RecordHeader& f, const RecordStrings& s, bool withStrings,
                         std::vector<uint8_t>& out) {
    struct Field {
        const char* name;
        uint32_t value;
        int width;
        int offset;
    };
    const Field fields[] = {
        {"magic", kRecordMagic, layout.magicWidth, 0},
        {"type", f.type, layout.typeWidth, layout.typeOffset},
        {"book id", f.bookId, layout.bookWidth, layout.bookOffset},
        {"parent", f.parent, layout.parentWidth, layout.parentOffset},
        {"first child", f.firstChild, layout.firstChildWidth, layout.firstChildOffset},
        {"previous sibling", f.previous, layout.previousWidth, layout.previousOffset},
        {"next sibling", f.next, layout.nextWidth, layout.nextOffset},
        {"hash successor", f.hashNext, layout.hashNextWidth, layout.hashNextOffset},
        {"component number", f.componentNumber, layout.componentWidth, layout.componentOffset},
        {"level", f.level, layout.levelWidth, layout.levelOffset},
    };
    out.assign(withStrings ? recordSize(layout, s) : static_cast<size_t>(layout.fileLengthOffset), 0);
    for (const Field& field : fields) {
        if (!fits(field.value, field.width)) return field.name;
        writeLE(out.data() + field.offset, field.value, field.width);
    }
    if (!withStrings) return nullptr;

    const Field lengths[] = {
        {"file string", lengthOf(s.file), layout.fileLengthWidth, layout.fileLengthOffset},
        {"title string", lengthOf(s.title), layout.titleLengthWidth, layout.titleLengthOffset},
        {"aux string", lengthOf(s.aux), layout.auxLengthWidth, layout.auxLengthOffset},
    };
    for (const Field& field : lengths) {
        // The length includes the terminator, so a one-byte field, such as the file length in the
        // configuration layout, takes at most 254 characters.
        if (!fits(field.value, field.width)) return field.name;
        writeLE(out.data() + field.offset, field.value, field.width);
    }
    const int extras = extraCountOf(layout);
    for (int i = 0; i < extras; ++i) {
        uint32_t n = lengthOf(s.extra[i]);
        if (!fits(n, kExtraLengthWidth)) return "extra string";
        writeLE(out.data() + layout.extraLengthsOffset + i * kExtraLengthWidth, n, kExtraLengthWidth);
    }
    size_t at = layout.stringAreaOffset;
    const char* ordered[3 + kMaxExtraStrings] = {s.file, s.title, s.aux, s.extra[0], s.extra[1]};
    for (int i = 0; i < 3 + extras; ++i) {
        // A null string has length 0 and takes no space; an empty one still writes its terminator.
        if (!ordered[i]) continue;
        size_t n = std::strlen(ordered[i]) + 1;
        std::memcpy(out.data() + at, ordered[i], n);
        at += n;
    }
    return nullptr;
}

// False for a buffer shorter than the header or without the magic, and h is then untouched. The
// string lengths are taken as read and not compared with n.
bool decodeHeader(const RecordLayout& layout, const uint8_t* b, size_t n, RecordHeader& h) {
    if (n < static_cast<size_t>(layout.headerSize)) return false;
    if (readLE(b, layout.magicWidth) != kRecordMagic) return false;
    h.type = readLE(b + layout.typeOffset, layout.typeWidth);
    h.bookId = readLE(b + layout.bookOffset, layout.bookWidth);
    h.parent = readLE(b + layout.parentOffset, layout.parentWidth);
    h.firstChild = readLE(b + layout.firstChildOffset, layout.firstChildWidth);
    h.previous = readLE(b + layout.previousOffset, layout.previousWidth);
    h.next = readLE(b + layout.nextOffset, layout.nextWidth);
    h.hashNext = readLE(b + layout.hashNextOffset, layout.hashNextWidth);
    h.componentNumber = readLE(b + layout.componentOffset, layout.componentWidth);
    h.level = readLE(b + layout.levelOffset, layout.levelWidth);
    h.fileLength = readLE(b + layout.fileLengthOffset, layout.fileLengthWidth);
    h.titleLength = readLE(b + layout.titleLengthOffset, layout.titleLengthWidth);
    h.auxLength = readLE(b + layout.auxLengthOffset, layout.auxLengthWidth);
    // Extra lengths the layout lacks are set to 0, so stringOffsets can add them up without asking
    // for the count.
    for (int i = 0; i < kMaxExtraStrings; ++i)
        h.extraLength[i] = i < extraCountOf(layout)
                               ? readLE(b + layout.extraLengthsOffset + i * kExtraLengthWidth, kExtraLengthWidth)
                               : 0;
    return true;
}

// The space the stored lengths really cover, rounded up to whole units. It can be smaller than
// what recordSize reserves: 32 against 48 for a configuration record without strings.
size_t storedRecordSize(const RecordLayout& layout, const RecordHeader& h) {
    size_t n = static_cast<size_t>(layout.headerSize) + h.fileLength + h.titleLength + h.auxLength;
    for (int i = 0; i < extraCountOf(layout); ++i) n += h.extraLength[i];
    return roundUp(n, layout.unit);
}

size_t writtenRecordSize(const RecordLayout& layout, const RecordHeader& h) {
    size_t n = static_cast<size_t>(layout.headerSize) + h.fileLength + h.titleLength + h.auxLength;
    // Mirrors recordSize from the stored lengths. A length of n + 1 for n characters becomes n +
    // 2, and an absent string counts two bytes, so both functions agree for the same strings.
    for (int i = 0; i < extraCountOf(layout); ++i) n += h.extraLength[i] ? h.extraLength[i] + 1 : kExtraLengthWidth;
    return roundUp(n, layout.unit);
}

// Each string starts where the one before it ends. In the navigation layout "a.htm" and "A" give
// file 34, title 40 and aux 42. An absent string shares its offset with the next, so its length
// has to be checked first.
StringOffsets stringOffsets(const RecordLayout& layout, const RecordHeader& h) {
    StringOffsets o;
    o.file = layout.stringAreaOffset;
    o.title = o.file + h.fileLength;
    o.aux = o.title + h.titleLength;
    o.extra[0] = o.aux + h.auxLength;
    o.extra[1] = o.extra[0] + h.extraLength[0];
    return o;
}

uint32_t maxRecordId(const RecordLayout& layout) {
    // An id has to fit both the links and the buckets, so the narrower width decides: 65535 for
    // configuration, the full 32 bits for navigation.
    int w = layout.parentWidth < layout.bucketWidth ? layout.parentWidth : layout.bucketWidth;
    return w >= 4 ? 0xFFFFFFFFu : (1u << (8 * w)) - 1;
}
