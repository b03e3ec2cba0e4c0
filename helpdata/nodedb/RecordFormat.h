// The node database file: the one place that encodes and decodes its bytes.
//
// A node database holds a tree of records with a hash index over their file
// strings. "kohelp.cfg" and every navigation database (".toc") use it, each
// with its own RecordLayout; the file does not say which.
//
// Every number is an unsigned little-endian integer of the layout's width;
// a field of width 0 is not stored; a field wider than 4 bytes holds the
// 32-bit value in its first four bytes and zeros in the rest.
//
// File:
//   offset              size                  content
//   0                   256 x bucketWidth     bucket heads (id of the first record of
//                                             each hash chain, 0 when empty)
//   rootIdOffset        4                     id of the first top-level record, 0 when empty
//   firstRecordOffset   rest                  records, each on a 16-byte unit
// A new database is its header alone, all zero (1028 or 516 bytes).
//
// Record ids count units: id n starts at firstRecordOffset + (n - 1) x 16;
// id 0 means none in every link. New records are appended: their id is
// (file size - firstRecordOffset) / 16 + 1. Space is never reclaimed.
//
// Record (offsets from the record start; width/offset per layout):
//   field                 navigation      configuration
//                         width  offset   width  offset
//   magic 49213 (3D C0)   2      0        2      0
//   type                  1      2        8      2
//   book id               3      3        0      -     (not stored)
//   parent                4      6        2      10
//   first child           4      10       2      12
//   previous sibling      4      14       2      14
//   next sibling          4      18       2      16
//   hash successor        4      22       2      18
//   component number      2      26       2      20
//   level                 1      28       1      22
//   file length           2      29       1      23
//   title length          2      31       2      24
//   aux length            1      33       2      26
//   extra lengths         -      -        2 x 2  28
//   string area           -      34       -      32
// Lengths count the terminating NUL; 0 means absent. The string area holds
// the present strings one after the other: file, title, aux, then the extra
// strings in order; zeros fill the last unit.
// Written size: header + file, title and aux lengths + for each extra string
// 2 + its characters, raised to a multiple of 16. A reader needs only the
// header plus the stored lengths, raised the same way.
// Writing only the links writes the bytes before the file-string length.
#ifndef KOH_HELPDATA_NODEDB_RECORDFORMAT_H
#define KOH_HELPDATA_NODEDB_RECORDFORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The 34 integers that place a record's fields, in their index order.
struct RecordLayout {
    int unit;                // 0  record unit in bytes
    int magicWidth;          // 1
    int typeWidth;           // 2
    int bookWidth;           // 3
    int parentWidth;         // 4
    int firstChildWidth;     // 5
    int previousWidth;       // 6
    int nextWidth;           // 7
    int hashNextWidth;       // 8
    int componentWidth;      // 9
    int levelWidth;          // 10
    int fileLengthWidth;     // 11
    int titleLengthWidth;    // 12
    int auxLengthWidth;      // 13
    int reserved;            // 14
    int typeOffset;          // 15
    int bookOffset;          // 16
    int parentOffset;        // 17
    int firstChildOffset;    // 18
    int previousOffset;      // 19
    int nextOffset;          // 20
    int hashNextOffset;      // 21
    int componentOffset;     // 22
    int levelOffset;         // 23
    int fileLengthOffset;    // 24
    int titleLengthOffset;   // 25
    int auxLengthOffset;     // 26
    int stringAreaOffset;    // 27
    int extraLengthsOffset;  // 28 (2 bytes each)
    int rootIdOffset;        // 29 file offset of the root record id (4 bytes)
    int extraCount;          // 30 extra strings per record
    int headerSize;          // 31
    int bucketWidth;         // 32
    int firstRecordOffset;   // 33
};

extern const RecordLayout kNavigationLayout;
extern const RecordLayout kConfigurationLayout;

constexpr uint32_t kRecordMagic = 49213;
constexpr int kBucketCount = 256;
constexpr int kMaxExtraStrings = 2;
constexpr int kExtraLengthWidth = 2;
constexpr int kRootIdWidth = 4;

// Record type codes.
enum RecordType : int {
    kNavigationEntry = 0,
    kSiteBefore = 1,
    kSiteAfter = 2,
    kSiteUnder = 3,
    kFreeRecord = 4,
    kProductEntry = 128,
    kNlsProductEntry = 129,
    kComponentEntry = 192,          // under a product; also the samples directory
    kLanguageComponentEntry = 193,  // under a language
    kOldLanguageEntry = 208,        // read, never written
    kLanguageEntry = 209,
};

// Bits of a record type code. Configuration entries (128 up) have the
// configuration bit; a navigation entry that has it gets no link. Bit 0 of
// a product or component entry's type: the product is NLS-enabled (129),
// the component lies under a language entry (193).
constexpr int kConfigurationTypeBit = 0x80;
constexpr int kLanguageTypeBit = 1;

// The numeric fields of a record.
struct RecordHeader {
    uint32_t type = 0;
    uint32_t bookId = 0;
    uint32_t parent = 0;
    uint32_t firstChild = 0;
    uint32_t previous = 0;
    uint32_t next = 0;
    uint32_t hashNext = 0;
    uint32_t componentNumber = 0;
    uint32_t level = 0;
    uint32_t fileLength = 0;
    uint32_t titleLength = 0;
    uint32_t auxLength = 0;
    uint32_t extraLength[kMaxExtraStrings] = {0, 0};
};

// The strings of a record; NULL is absent. Extra strings beyond the
// layout's count are ignored.
struct RecordStrings {
    const char* file = nullptr;
    const char* title = nullptr;
    const char* aux = nullptr;
    const char* extra[kMaxExtraStrings] = {nullptr, nullptr};
};

// Where the strings of a decoded record start, from the record start.
struct StringOffsets {
    size_t file = 0;
    size_t title = 0;
    size_t aux = 0;
    size_t extra[kMaxExtraStrings] = {0, 0};
};

// The written size of a record with these strings, in whole units.
size_t recordSize(const RecordLayout& layout, const RecordStrings& strings);

// Encodes a record into out: with strings, the whole record (recordSize
// bytes, lengths taken from the strings); without, only the bytes before the
// file-string length. The magic is always set.
// Returns NULL, or the name of the first field whose value does not fit its
// width (out is then unspecified); nothing is ever wrapped.
const char* encodeRecord(const RecordLayout& layout, const RecordHeader& fields, const RecordStrings& strings,
                         bool withStrings, std::vector<uint8_t>& out);

// Decodes the header of the record at bytes (n bytes available). false when
// fewer than headerSize bytes are there or the magic differs.
bool decodeHeader(const RecordLayout& layout, const uint8_t* bytes, size_t n, RecordHeader& out);

// Bytes a reader needs for a decoded record: header plus stored lengths,
// raised to whole units.
size_t storedRecordSize(const RecordLayout& layout, const RecordHeader& header);
// The written size of the record a header describes (as recordSize).
size_t writtenRecordSize(const RecordLayout& layout, const RecordHeader& header);

StringOffsets stringOffsets(const RecordLayout& layout, const RecordHeader& header);

// The greatest record id the layout's link fields can hold.
uint32_t maxRecordId(const RecordLayout& layout);

#endif
