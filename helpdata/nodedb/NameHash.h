// The name hash of node databases: the sum, modulo 256, of the bytes of a
// name up to its first "#", ASCII upper-case letters counted as lower case.
#ifndef KOH_HELPDATA_NODEDB_NAMEHASH_H
#define KOH_HELPDATA_NODEDB_NAMEHASH_H

#include <cstdint>

uint8_t nameHash(const char* name);

#endif
