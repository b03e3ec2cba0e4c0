// The Windows path search for a file (SearchPath).
#ifndef KOH_PLATFORM_SEARCHPATH_H
#define KOH_PLATFORM_SEARCHPATH_H

#include <string>

namespace platform {

// Looks for the file: a name with a separator is taken as a path (relative
// to the current directory); any other name is looked for in each directory
// of directoryList (separated by ";"), or, when directoryList is null, in
// the default order: the directory of the running program, the current
// directory, then each directory of PATH. Names are looked up as paths are
// (path.h). Returns the full path of the first regular file found, in the
// host's spelling, or "" when none is found or the path would not fit a
// result buffer of bufferSize bytes.
std::string searchPath(const char* directoryList, const char* fileName, size_t bufferSize = 2048);

}  // namespace platform

#endif
