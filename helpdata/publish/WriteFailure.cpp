/*
 * Turns a failed write into an IOException, after closing the stream and getting rid of the
 * incomplete file; CGI builds compile none of it.
 */
#include "helpdata/publish/WriteFailure.h"

#include <string>

#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
#include "platform/file.h"
#ifndef KOH_FLAVOUR_CGI
#include "helpdata/publish/Publication.h"
#endif

#ifndef KOH_FLAVOUR_CGI
void failedWrite(FileStream& stream) {
    bool toStdout = stream.isStdout();
    // Copied before close(), because the removal and the exception below still need the name.
    std::string name = stream.getName() ? stream.getName() : "";
    stream.close();
    // A version built aside goes; the file it stood for stays as it was.
    std::string live = stagedLiveName(name.c_str());
    if (!live.empty()) {
        dropStagedFile(live.c_str());
        throw IOException(live.c_str());
    }
    if (!toStdout && !name.empty()) platform::removeFile(name.c_str());
    throw IOException(name.empty() ? nullptr : name.c_str());
}
#endif
