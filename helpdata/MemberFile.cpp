#ifndef KOH_FLAVOUR_CGI
#include "helpdata/MemberFile.h"

#include "helpdata/BackoutLists.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "platform/file.h"

namespace {
void writeRecorded(EditBuffer& buffer, const char* path) {
    FileStream out(path, "wb", -1);
    if (!out.isOpen()) throw IOException(path);
    // A short write closes and deletes the file and raises IOException.
    buffer.write(out);
    out.close();
}
}  // namespace

void writeMemberFile(EditBuffer& buffer, const char* path) {
    if (!recordWholeFileWrite(path)) throw IOException(path);
    writeRecorded(buffer, path);
}

std::string writeTemporaryMemberFile(EditBuffer& buffer, const char* prefix) {
    std::string path = platform::makeTempFile(platform::tempDirectory().c_str(), prefix);
    if (path.empty()) throw IOException((platform::tempDirectory() + "\\" + prefix).c_str());
    // Made empty just now by this run: recorded as created, nothing to keep.
    createdFiles().add(path.c_str());
    writeRecorded(buffer, path.c_str());
    return path;
}
#endif
