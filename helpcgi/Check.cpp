// The Check command: whether a help file is a member of its component
// archive, answered through the exit code alone (nothing is printed):
//   213 present, 4 not in the archive, 1 no archive path (product,
//   language or component not resolved), 2 the archive cannot be opened,
//   3 not a ZIP archive.
#include <string>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/FileAccess.h"

namespace {

// The status of Check: the archive reader's answer as it is (ZipReader::kPresent
// 213, kNotFound 4, kNoPath 1, kCannotOpen 2, kNoEndRecord 3); an archive
// whose directory could not be read answers 4, as one whose walk failed.
CgiExitStatus checkStatus(ZipReader::Result archiveResult) {
    if (archiveResult == ZipReader::kReadFailed) return static_cast<CgiExitStatus>(ZipReader::kNotFound);
    return static_cast<CgiExitStatus>(archiveResult);
}

}  // namespace

CgiExitStatus handleCheck(CgiRun& run) {
    computeZipPaths(run);
    std::string path = run.path.substr(0, run.path.find("+m="));
    ZipReader archive(run.files, textOf(run.componentArchivePath));
    return checkStatus(archive.checkMember(path.c_str()));
}
