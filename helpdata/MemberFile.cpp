#ifndef KOH_FLAVOUR_CGI
#include "helpdata/MemberFile.h"

#include "helpdata/BackoutLists.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "helpdata/Publication.h"
#include "platform/file.h"

void writeMemberFile(EditBuffer& buffer, const char* path) {
    FileStream out;
    if (!stageNewFile(out, path, path)) throw IOException(path);
    buffer.write(out);  // a short write drops the version and raises IOException
    finishStagedFile(out, path);
}

namespace {
// The buffer written to a new file of the run's own made as base and six
// characters, or IOException with base when it could not be made. A
// recorded file is one to name in a back-out.
std::string writeNew(EditBuffer& buffer, const std::string& base, bool record) {
    FileStream out;
    if (!createScratchFile(out, base, base.c_str())) throw IOException(base.c_str());
    std::string path = out.getName();
    if (record) createdFiles().add(path.c_str());
    buffer.write(out);
    out.close();
    // A close that failed leaves the copy unsure: the run fails (the
    // back-out removes it).
    if (out.failed()) throw IOException(path.c_str());
    return path;
}

// dir and name joined with the separator that dir uses.
std::string joined(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    char last = dir.back();
    if (last == '\\' || last == '/') return dir + name;
    return dir + (dir.find('\\') != std::string::npos ? '\\' : '/') + name;
}
}  // namespace

std::string writeTemporaryMemberFile(EditBuffer& buffer, const char* prefix) {
    return writeNew(buffer, joined(platform::tempDirectory(), prefix), true);
}

std::string writeMemberCopyBeside(EditBuffer& buffer, const char* path, bool record) {
    return writeNew(buffer, path, record);
}
#endif
