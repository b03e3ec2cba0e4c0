// FileAccess: how the data layer opens the files it reads. kohwebx, and
// every reader outside a kohcfg run, reads the files themselves
// (diskFiles); a kohcfg run reads them as it has changed them so far (its
// Publication: a file it rewrote is read from the version built aside, one
// it removes is missing).
#ifndef KOH_HELPDATA_FILES_FILEACCESS_H
#define KOH_HELPDATA_FILES_FILEACCESS_H

#include <memory>
#include <string>

#include "platform/file.h"

class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Opens name with an fopen mode, the fault seam counting it as name:
    // the file, or why it could not be opened.
    virtual platform::Opened open(const char* name, const char* mode) = 0;
    // The archive at path is there but the system failed to open or read it
    // (its error's text): what the archive reader tells its FileAccess
    // before it answers. The files themselves go on (the reader answers as
    // for an unreadable archive); a kohcfg run fails.
    virtual void archiveUnreadable(const char* path, const std::string& systemText);
    // A file read through this access (a database, a page) is there but
    // the system failed to open, examine or read it, with its reason: what
    // a reader tells before it answers as for a file it could not use. The
    // files themselves go on; kohwebx answers the request as failed.
    virtual void readFailed(const char* path, const platform::SystemError& error);
};

// The files themselves. It holds no state.
FileAccess& diskFiles();

#endif
