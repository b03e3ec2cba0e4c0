#ifndef KOH_FLAVOUR_CGI
#include "helpdata/MemberFile.h"

#include "helpdata/BackoutLists.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "platform/file.h"

namespace {
// Writes the buffer's text to the open stream; a short write closes and
// deletes the file and raises IOException.
void writeOpen(EditBuffer& buffer, FileStream& out) {
    buffer.write(out);
    out.close();
}
}  // namespace

void writeMemberFile(EditBuffer& buffer, const char* path) {
    if (!recordWholeFileWrite(path)) throw IOException(path);
    FileStream out(path, "wb", -1);
    if (!out.isOpen()) throw IOException(path);
    writeOpen(buffer, out);
}

namespace {
// The buffer written to the stream just opened on a new file of this run,
// or IOException with failName when it could not be made. A recorded file
// is one to remove in a back-out (made just now: nothing to keep).
std::string writeNew(EditBuffer& buffer, FileStream& out, bool opened, const std::string& failName, bool record) {
    if (!opened) throw IOException(failName.c_str());
    std::string path = out.getName();
    if (record) createdFiles().add(path.c_str());
    writeOpen(buffer, out);
    return path;
}
}  // namespace

std::string writeTemporaryMemberFile(EditBuffer& buffer, const char* prefix) {
    std::string dir = platform::tempDirectory();
    FileStream out;
    return writeNew(buffer, out, out.createUnique(dir.c_str(), prefix), dir + "\\" + prefix, true);
}

std::string writeMemberCopyBeside(EditBuffer& buffer, const char* path, bool record) {
    FileStream out;
    return writeNew(buffer, out, out.createBeside(path, ""), path, record);
}
#endif
