/*
 * Moves integers to and from little-endian bytes by shifting, whatever the host's byte order.
 */
#include "helpdata/files/ByteOrder.h"

void writeLE(uint8_t* destination, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        destination[i] = i < 4 ? static_cast<uint8_t>(value & 0xFF) : 0;
        if (i < 4) value >>= 8;
    }
}

uint32_t readLE(const uint8_t* source, int width) {
    uint32_t value = 0;
    int n = width < 4 ? width : 4;
    // Highest byte first: bytes 34 12 give 0x12, then 0x1234.
    for (int i = n - 1; i >= 0; --i) value = (value << 8) | source[i];
    return value;
}
