#include "helpdata/publish/MemberFile.h"

#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/IOException.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

void writeMemberFile(Publication& run, EditBuffer& buffer, const char* path) {
    std::unique_ptr<WrittenFile> out = run.create(path, path);
    if (!out) throw IOException(path);
    if (!buffer.write(out->stream())) out->fail();
    out->finish();
}

namespace {
// The buffer written to a new file of the run's own made as base and six
// characters, or IOException with base when it could not be made. A named
// file is one to name in a back-out.
ScratchFile writeNew(Publication& run, EditBuffer& buffer, const std::string& base, bool named) {
    std::unique_ptr<WrittenFile> out = run.scratch(base, base.c_str(), named);
    if (!out) throw IOException(base.c_str());
    ScratchFile path(run, out->name());
    if (!buffer.write(out->stream())) out->fail();
    out->finish();
    // A close that failed leaves the copy unsure: the run fails (the
    // back-out removes it).
    if (out->stream().failed()) throw IOException(base.c_str());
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

ScratchFile writeTemporaryMemberFile(Publication& run, EditBuffer& buffer, const char* prefix) {
    return writeNew(run, buffer, joined(platform::tempDirectory(), prefix), true);
}

ScratchFile writeMemberCopyBeside(Publication& run, EditBuffer& buffer, const char* path, bool named) {
    return writeNew(run, buffer, path, named);
}
