// Test support for the node database tests (not part of the library): a
// scratch directory, file bytes, and a hand-written record builder that
// places fields at the offsets of the file format, independently of the
// library's encoder.
#ifndef KOH_TESTS_SUPPORT_NODETESTFILES_H
#define KOH_TESTS_SUPPORT_NODETESTFILES_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpdata/files/FileStream.h"
#include "platform/ascii.h"
#include "platform/fault.h"
#include "tests/support/TestRun.h"

namespace nodetest {

using Bytes = std::vector<uint8_t>;

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohnodeXXXXXX";
        dir = mkdtemp(tmpl);
        platform::fault::clear();
    }
    void TearDown() override {
        platform::fault::clear();
        run.publication.discardBackups();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string path(const std::string& rel) const { return dir + "/" + rel; }
    void put(const std::string& rel, const Bytes& bytes) const {
        std::ofstream(path(rel), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    Bytes get(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string s = ss.str();
        return Bytes(s.begin(), s.end());
    }
    bool exists(const std::string& rel) const { return std::ifstream(path(rel)).good(); }
    // What a database that is still open holds: kohcfg writes it aside
    // (the version the run reads back), and the file only at close.
    Bytes written(const std::string& rel) {
        FileStream in(run.publication, path(rel).c_str(), "rb", -1);
        Bytes b(in.isOpen() ? static_cast<size_t>(in.size()) : 0);
        if (!b.empty()) b.resize(in.read(b.data(), 1, b.size()));
        return b;
    }
    std::string dir;
    // The run the tests' databases are written through.
    TestRun run;
};

inline void putLE(Bytes& b, size_t at, uint32_t v, int width) {
    if (b.size() < at + width) b.resize(at + width, 0);
    for (int i = 0; i < width; ++i) b[at + i] = i < 4 ? static_cast<uint8_t>(v >> (8 * i)) : 0;
}
inline uint32_t getLE(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width < 4 ? width - 1 : 3; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

// One record's fields for the hand-written builder.
struct Rec {
    uint32_t type = 0, book = 0, parent = 0, child = 0, prev = 0, next = 0, hash = 0, comp = 0, level = 1;
    const char* file = nullptr;
    const char* title = nullptr;
    const char* aux = nullptr;
    const char* extra0 = nullptr;
    const char* extra1 = nullptr;
};

// A record with its file, title, parent, level and links; the rest as Rec
// gives them.
inline Rec linkedRec(const char* file, const char* title, uint32_t parent, uint32_t level, uint32_t prev, uint32_t next,
                     uint32_t child) {
    Rec r;
    r.file = file;
    r.title = title;
    r.parent = parent;
    r.level = level;
    r.prev = prev;
    r.next = next;
    r.child = child;
    return r;
}

// Field offsets and widths of the two layouts, written out by hand.
struct HandLayout {
    bool nav;
    int bucketWidth() const { return nav ? 4 : 2; }
    size_t rootAt() const { return nav ? 1024 : 512; }
    size_t first() const { return nav ? 1028 : 516; }
    size_t offsetOf(uint32_t id) const { return first() + (id - 1) * 16; }
};
constexpr HandLayout kNav{true};
constexpr HandLayout kCfg{false};

inline uint32_t len(const char* s) { return s ? static_cast<uint32_t>(std::strlen(s) + 1) : 0; }

// The bytes of one record, fill included (written size rule).
inline Bytes record(const HandLayout& l, const Rec& r) {
    Bytes b;
    size_t header = l.nav ? 34 : 32;
    size_t size = header + len(r.file) + len(r.title) + len(r.aux);
    if (!l.nav) size += 2 + (r.extra0 ? std::strlen(r.extra0) : 0) + 2 + (r.extra1 ? std::strlen(r.extra1) : 0);
    size = (size + 15) / 16 * 16;
    b.assign(size, 0);
    b[0] = 0x3D;
    b[1] = 0xC0;
    if (l.nav) {
        putLE(b, 2, r.type, 1);
        putLE(b, 3, r.book, 3);
        putLE(b, 6, r.parent, 4);
        putLE(b, 10, r.child, 4);
        putLE(b, 14, r.prev, 4);
        putLE(b, 18, r.next, 4);
        putLE(b, 22, r.hash, 4);
        putLE(b, 26, r.comp, 2);
        putLE(b, 28, r.level, 1);
        putLE(b, 29, len(r.file), 2);
        putLE(b, 31, len(r.title), 2);
        putLE(b, 33, len(r.aux), 1);
    } else {
        putLE(b, 2, r.type, 8);
        putLE(b, 10, r.parent, 2);
        putLE(b, 12, r.child, 2);
        putLE(b, 14, r.prev, 2);
        putLE(b, 16, r.next, 2);
        putLE(b, 18, r.hash, 2);
        putLE(b, 20, r.comp, 2);
        putLE(b, 22, r.level, 1);
        putLE(b, 23, len(r.file), 1);
        putLE(b, 24, len(r.title), 2);
        putLE(b, 26, len(r.aux), 2);
        putLE(b, 28, len(r.extra0), 2);
        putLE(b, 30, len(r.extra1), 2);
    }
    size_t at = header;
    for (const char* s : {r.file, r.title, r.aux, l.nav ? nullptr : r.extra0, l.nav ? nullptr : r.extra1}) {
        if (!s) continue;
        std::memcpy(&b[at], s, std::strlen(s) + 1);
        at += std::strlen(s) + 1;
    }
    return b;
}

// A whole file: the header with root id and bucket heads, then records in
// order (their ids follow from their sizes).
struct HandFile {
    HandLayout layout;
    Bytes bytes;
    explicit HandFile(const HandLayout& l) : layout(l), bytes(l.first(), 0) {}
    uint32_t nextId() const { return static_cast<uint32_t>((bytes.size() - layout.first()) / 16 + 1); }
    uint32_t add(const Rec& r) {
        uint32_t id = nextId();
        Bytes b = record(layout, r);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return id;
    }
    void root(uint32_t id) { putLE(bytes, layout.rootAt(), id, 4); }
    void bucket(int b, uint32_t id) { putLE(bytes, b * layout.bucketWidth(), id, layout.bucketWidth()); }
};

// The record fields as stored in file bytes at id.
inline Rec stored(const HandLayout& l, const Bytes& f, uint32_t id) {
    size_t o = l.offsetOf(id);
    Rec r;
    if (l.nav) {
        r.type = getLE(f, o + 2, 1);
        r.book = getLE(f, o + 3, 3);
        r.parent = getLE(f, o + 6, 4);
        r.child = getLE(f, o + 10, 4);
        r.prev = getLE(f, o + 14, 4);
        r.next = getLE(f, o + 18, 4);
        r.hash = getLE(f, o + 22, 4);
        r.comp = getLE(f, o + 26, 2);
        r.level = getLE(f, o + 28, 1);
    } else {
        r.type = getLE(f, o + 2, 4);
        r.parent = getLE(f, o + 10, 2);
        r.child = getLE(f, o + 12, 2);
        r.prev = getLE(f, o + 14, 2);
        r.next = getLE(f, o + 16, 2);
        r.hash = getLE(f, o + 18, 2);
        r.comp = getLE(f, o + 20, 2);
        r.level = getLE(f, o + 22, 1);
    }
    return r;
}

// The title (or file, with which = 0) stored at id; "" when absent.
inline std::string stringAt(const HandLayout& l, const Bytes& f, uint32_t id, int which) {
    size_t o = l.offsetOf(id);
    size_t header = l.nav ? 34 : 32;
    uint32_t fl = getLE(f, o + (l.nav ? 29 : 23), l.nav ? 2 : 1);
    uint32_t tl = getLE(f, o + (l.nav ? 31 : 24), 2);
    if (which == 0) return fl ? std::string(reinterpret_cast<const char*>(&f.at(o + header))) : "";
    return tl ? std::string(reinterpret_cast<const char*>(&f.at(o + header + fl))) : "";
}
inline std::string titleAt(const HandLayout& l, const Bytes& f, uint32_t id) { return stringAt(l, f, id, 1); }
inline std::string fileAt(const HandLayout& l, const Bytes& f, uint32_t id) { return stringAt(l, f, id, 0); }

inline uint32_t rootOf(const HandLayout& l, const Bytes& f) { return getLE(f, l.rootAt(), 4); }
inline uint32_t bucketOf(const HandLayout& l, const Bytes& f, int b) {
    return getLE(f, b * l.bucketWidth(), l.bucketWidth());
}

// The live tree read straight from the bytes as "A[B C] D" (titles; a
// non-zero type shows as "@type"), checking on the way that every record's
// parent, previous, level and book agree with where it was reached.
inline void describeList(const HandLayout& l, const Bytes& f, uint32_t id, uint32_t parent, uint32_t level,
                         uint32_t book, std::string& out, int depth = 0) {
    uint32_t prev = 0;
    int guard = 0;
    while (id && guard++ < 1000 && depth < 100) {
        Rec r = stored(l, f, id);
        EXPECT_EQ(r.parent, parent) << "parent of " << id;
        EXPECT_EQ(r.prev, prev) << "previous of " << id;
        EXPECT_EQ(r.level, level) << "level of " << id;
        if (l.nav) {
            EXPECT_EQ(r.book, book) << "book of " << id;
        }
        if (prev) out += " ";
        out += titleAt(l, f, id);
        if (r.type) out += "@" + std::to_string(r.type);
        if (r.child) {
            out += "[";
            describeList(l, f, r.child, id, level + 1, level == 1 ? id : book, out, depth + 1);
            out += "]";
        }
        prev = id;
        id = r.next;
    }
}
inline std::string treeOf(const HandLayout& l, const Bytes& f) {
    std::string out;
    describeList(l, f, getLE(f, l.rootAt(), 4), 0, 1, 0, out);
    return out;
}

// The file strings along the chain of bucket b, as "a.htm b.htm".
inline std::string chainOf(const HandLayout& l, const Bytes& f, int b) {
    std::string out;
    int guard = 0;
    for (uint32_t id = getLE(f, b * l.bucketWidth(), l.bucketWidth()); id && guard++ < 1000;
         id = stored(l, f, id).hash) {
        if (!out.empty()) out += " ";
        out += fileAt(l, f, id);
    }
    return out;
}

// The test's own name hash, to place hand-made records in their buckets.
inline int hashOf(const char* s) {
    unsigned sum = 0;
    for (; *s && *s != '#'; ++s) sum += static_cast<unsigned char>(platform::asciiLower(*s));
    return sum % 256;
}

// "kohelp.cfg" of two top-level products: "prod" (129, "Product", aux
// "d:\\help", both extra strings, in its hash bucket) at record 1 and "other"
// (128, "Other") at record 6.
inline HandFile twoProducts() {
    HandFile h(kCfg);
    Rec p;
    p.type = 129;
    p.file = "prod";
    p.title = "Product";
    p.aux = "d:\\help";
    p.extra0 = "updates";
    p.extra1 = "ro";
    p.next = 6;
    uint32_t ip = h.add(p);
    Rec q;
    q.type = 128;
    q.file = "other";
    q.title = "Other";
    q.prev = ip;
    h.add(q);
    h.root(ip);
    h.bucket(hashOf("prod"), ip);
    return h;
}

// A(a.htm) [ X(x.htm First) ], B(b.htm) [ X2(x.htm Second), Notes ] in the
// navigation layout, whose chain of x.htm lists X2 before X (out of tree
// order). Records of 48 bytes: ids 1, 4, 7, 10, 13.
inline HandFile chainsOutOfTreeOrder() {
    HandFile f(kNav);
    f.add({0, 0, 0, 7, 0, 4, 0, 1, 1, "a.htm", "A"});        // 1
    f.add({0, 0, 0, 10, 1, 0, 0, 1, 1, "b.htm", "B"});       // 4
    f.add({0, 1, 1, 0, 0, 0, 0, 1, 2, "x.htm", "First"});    // 7
    f.add({0, 4, 4, 0, 0, 13, 7, 1, 2, "x.htm", "Second"});  // 10
    f.add({0, 4, 4, 0, 10, 0, 0, 1, 2, nullptr, "Notes"});   // 13
    f.root(1);
    f.bucket(hashOf("a.htm"), 1);
    f.bucket(hashOf("b.htm"), 4);
    f.bucket(hashOf("x.htm"), 10);
    return f;
}

}  // namespace nodetest

#endif
