// Fixed-width integers in byte buffers, as the help data files store them.
#ifndef KOH_HELPDATA_FILES_BYTEORDER_H
#define KOH_HELPDATA_FILES_BYTEORDER_H

#include <cstdint>

// Stores value as width little-endian bytes; bytes beyond the fourth are 0,
// width 0 stores nothing.
void writeLE(uint8_t* destination, uint32_t value, int width);
// Reads width little-endian bytes; only the first four count, width 0 gives 0.
uint32_t readLE(const uint8_t* source, int width);
// Reads four bytes big-endian (archive signatures); with the two below,
// inline for the archive reader's walk over every central directory entry.
inline uint32_t readBE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
// Two and four little-endian bytes.
inline uint16_t readLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t readLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

#endif
