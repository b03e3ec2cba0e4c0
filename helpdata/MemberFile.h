// Writing an archive member (or any loaded text) out as a whole file, for
// kohcfg (not in the kohwebx flavour).
#ifndef KOH_HELPDATA_MEMBERFILE_H
#define KOH_HELPDATA_MEMBERFILE_H

#include <string>

class EditBuffer;

// Records path for back-out (keeping a copy of a file that existed before
// the run), opens it "wb" with one retry and writes the buffer's text.
// Raises IOException with the path when the file cannot be recorded or
// opened (it is left as it was) and when fewer bytes are written than the
// buffer holds (the file is deleted). No message is printed.
void writeMemberFile(EditBuffer& buffer, const char* path);

// Writes the buffer to a new file of the temporary directory whose name
// starts with prefix, made exclusively under a unique name (never through a
// link), recorded for back-out as a file of this run, and returns its path
// (the caller deletes the file). Failures as above.
std::string writeTemporaryMemberFile(EditBuffer& buffer, const char* prefix);
// The same in the directory of path, the new file's name being path's name
// followed by six characters (the fault seam names it path). Without
// record the file is not recorded for back-out: the caller deletes it
// before anything else can fail (a short write deletes it and raises
// IOException).
std::string writeMemberCopyBeside(EditBuffer& buffer, const char* path, bool record);

#endif
