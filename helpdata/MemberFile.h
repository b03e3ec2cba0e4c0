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
// starts with prefix, recorded for back-out as a file of this run, and
// returns its path (the caller deletes the file). Failures as above.
std::string writeTemporaryMemberFile(EditBuffer& buffer, const char* prefix);

#endif
