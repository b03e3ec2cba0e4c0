// Fixed-width integers in byte buffers, as the help data files store them.
#ifndef KOH_HELPDATA_BYTEORDER_H
#define KOH_HELPDATA_BYTEORDER_H

#include <cstdint>

// Stores value as width little-endian bytes; bytes beyond the fourth are 0,
// width 0 stores nothing.
void writeLE(uint8_t* destination, uint32_t value, int width);
// Reads width little-endian bytes; only the first four count, width 0 gives 0.
uint32_t readLE(const uint8_t* source, int width);
// Reads four bytes big-endian (archive signatures).
uint32_t readBE32(const uint8_t* source);

#endif
