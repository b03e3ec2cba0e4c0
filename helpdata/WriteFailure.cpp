/*
 * Abandons a failed output, copying the stream's name and kind before the close because both are
 * used after it.
 */
#include "helpdata/WriteFailure.h"

#include <string>

#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "platform/file.h"

#ifndef KOH_FLAVOUR_CGI
void failedWrite(FileStream& stream) {
    bool toStdout = stream.isStdout();
    std::string name = stream.getName() ? stream.getName() : "";
    stream.close();
    if (!toStdout && !name.empty()) platform::removeFile(name.c_str());
    // A null or empty stream name is passed on as null.
    throw IOException(name.empty() ? nullptr : name.c_str());
}
#endif
