/*
 * Sums a name's bytes, ASCII capitals lowered, up to '#', modulo 256; null gives 0.
 */
#include "helpdata/NameHash.h"

uint8_t nameHash(const char* name) {
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p && *p != '#'; ++p)
        sum += (*p >= 'A' && *p <= 'Z') ? *p + 32u : *p;
    return static_cast<uint8_t>(sum % 256);
}
