// nodedump: prints a node database's header and records by id, for people
// and tests reading what was written.
//
//   nodedump [--nav | --cfg] FILE
//
// The layout is navigation unless --cfg is given or the file name ends in
// ".cfg". Output:
//   root ID
//   bucket B ID                           (non-empty buckets only)
//   ID: type T level L book B parent P child C prev V next N hash H comp K
//       file "..." title "..." aux "..." [extra0 "..." extra1 "..."]
// (one line per record; absent strings print as -, bytes outside the
// printable range as \xNN). Units that do not start a record are skipped.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/nodedb/RecordFormat.h"

namespace {

std::string quoted(const std::vector<uint8_t>& f, size_t at, uint32_t length) {
    if (length == 0) return "-";
    if (at + length > f.size()) return "<beyond end>";
    std::string out = "\"";
    for (uint32_t i = 0; i + 1 < length; ++i) {
        uint8_t c = f[at + i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    int forced = 0;  // 1 navigation, 2 configuration
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nav") == 0) forced = 1;
        else if (std::strcmp(argv[i], "--cfg") == 0) forced = 2;
        else file = argv[i];
    }
    if (!file) {
        std::fprintf(stderr, "usage: nodedump [--nav | --cfg] FILE\n");
        return 2;
    }
    size_t n = std::strlen(file);
    bool cfg = forced == 2 || (forced == 0 && n >= 4 && std::strcmp(file + n - 4, ".cfg") == 0);
    const RecordLayout& l = cfg ? kConfigurationLayout : kNavigationLayout;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "nodedump: cannot open %s\n", file);
        return 1;
    }
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < static_cast<size_t>(l.firstRecordOffset)) {
        std::printf("short header: %zu bytes\n", f.size());
        return 1;
    }
    std::printf("root %u\n", readLE(&f[l.rootIdOffset], kRootIdWidth));
    for (int b = 0; b < kBucketCount; ++b) {
        uint32_t head = readLE(&f[b * l.bucketWidth], l.bucketWidth);
        if (head) std::printf("bucket %d %u\n", b, head);
    }
    size_t at = l.firstRecordOffset;
    while (at + l.headerSize <= f.size()) {
        RecordHeader h;
        if (!decodeHeader(l, &f[at], f.size() - at, h)) {
            at += l.unit;
            continue;
        }
        uint32_t id = static_cast<uint32_t>((at - l.firstRecordOffset) / l.unit + 1);
        StringOffsets o = stringOffsets(l, h);
        std::printf(
            "%u: type %u level %u book %u parent %u child %u prev %u next %u hash %u comp %u file %s title %s aux %s",
            id, h.type, h.level, h.bookId, h.parent, h.firstChild, h.previous, h.next, h.hashNext, h.componentNumber,
            quoted(f, at + o.file, h.fileLength).c_str(), quoted(f, at + o.title, h.titleLength).c_str(),
            quoted(f, at + o.aux, h.auxLength).c_str());
        for (int i = 0; i < l.extraCount && i < kMaxExtraStrings; ++i)
            std::printf(" extra%d %s", i, quoted(f, at + o.extra[i], h.extraLength[i]).c_str());
        std::printf("\n");
        at += writtenRecordSize(l, h);
    }
    return 0;
}
