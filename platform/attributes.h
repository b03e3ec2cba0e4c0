// File attributes, as the help system changes them.
#ifndef KOH_PLATFORM_ATTRIBUTES_H
#define KOH_PLATFORM_ATTRIBUTES_H

namespace platform {

// Gives the owner read and write permission on the file (as clearing the
// read-only attribute does on Windows), so that a file copied from
// read-only media can be changed afterwards. false when the file cannot be
// changed, with lastError() set (file.h).
bool makeReadWrite(const char* path);

}  // namespace platform

#endif
