// Writes the gencat source of "kohwebx.cat" from the message table to
// standard output. Each message is one quoted line with C-style escapes.
#include <cstdio>
#include <set>
#include <utility>

#include "helpdata/messages/MessageTable.h"

namespace {

void writeQuoted(const char* text) {
    std::putchar('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        switch (*p) {
        case '\n': std::fputs("\\n", stdout); break;
        case '\t': std::fputs("\\t", stdout); break;
        case '\r': std::fputs("\\r", stdout); break;
        case '\\': std::fputs("\\\\", stdout); break;
        case '"': std::fputs("\\\"", stdout); break;
        default:
            if (*p < 32) std::printf("\\%03o", *p);
            else std::putchar(*p);
        }
    }
    std::putchar('"');
}

}  // namespace

int main() {
    size_t count = 0;
    const MessageDef* table = messageTable(&count);
    std::puts("$ kohwebx.cat: generated from the message table; do not edit.");
    std::puts("$quote \"");
    std::set<std::pair<int, int>> written;
    for (int set : {kCgiMessageSet, kToolMessageSet}) {
        bool opened = false;
        for (size_t i = 0; i < count; ++i) {
            const MessageDef& m = table[i];
            if (m.set != set || !written.insert({m.set, m.number}).second) continue;
            if (!opened) {
                std::printf("$set %d\n", set);
                opened = true;
            }
            std::printf("%d ", m.number);
            writeQuoted(m.catalogText ? m.catalogText : m.text);
            std::putchar('\n');
        }
    }
    return 0;
}
