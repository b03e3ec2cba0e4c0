// System paths as the help system spells them, on a POSIX file system.
//
// Callers build paths with "\" (dir + "\\" + name) and may put a drive
// ("X:") in front. hostPath turns such a path into the POSIX path to use:
//   - every "\" becomes "/";
//   - a leading drive letter and colon are dropped;
//   - the exact path is used when it exists; otherwise each missing
//     component is looked up case-insensitively (ASCII) in its directory and
//     the existing spelling is used (the byte-wise smallest name when several
//     match). A component that matches nothing is kept as spelled, so a file
//     or directory that is created gets the caller's spelling.
// Texts that are printed, compared or stored keep the caller's spelling:
// only the platform layer ever sees the result of hostPath.
#ifndef KOH_PLATFORM_PATH_H
#define KOH_PLATFORM_PATH_H

#include <string>
#include <unordered_map>

namespace platform {

std::string hostPath(const char* path);
inline std::string hostPath(const std::string& path) { return hostPath(path.c_str()); }

// Only the separator and drive rewriting, without looking at the disk.
std::string separatorsToHost(const char* path);

// The one absolute spelling of path on this system: hostPath, taken against
// the current directory when relative, with the directories on its way that
// exist resolved as realpath resolves them (links followed, "." and ".."
// gone), the rest taken as spelled ("." and empty components dropped, ".."
// taking back the one before it). The last component is never followed: a
// link there stays itself. "/" for the root.
std::string resolvedPath(const char* path);

// resolvedPath with each directory resolved once: what a directory resolved
// to is kept until this process changes names on the disk (nameChanges).
// Not shared between threads.
class PathResolver {
public:
    std::string resolvedPath(const char* path);

private:
    struct Directory {
        std::string host;      // hostPath of it
        std::string resolved;  // resolvedPath of it, all of it a directory; "" for the root
    };
    std::unordered_map<std::string, Directory> directories_;
    unsigned long changes_ = 0;
};

// How many times this process has changed names on the disk through this
// layer: made, removed, renamed or linked a file or directory, changed its
// directory, or started or waited for a program (which may do any of that).
unsigned long nameChanges();
// Counted by the layer's calls that change names.
void noteNameChange();

}  // namespace platform

#endif
