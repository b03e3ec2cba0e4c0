#include "helpdata/nodedb/NameHash.h"

#include "platform/ascii.h"

uint8_t nameHash(const char* name) {
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p && *p != '#'; ++p)
        sum += static_cast<unsigned char>(platform::asciiLower(static_cast<char>(*p)));
    return static_cast<uint8_t>(sum % 256);
}
