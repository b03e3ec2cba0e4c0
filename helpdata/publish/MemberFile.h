// Writing an archive member (or any loaded text) out as a whole file of a
// kohcfg run.
#ifndef KOH_HELPDATA_PUBLISH_MEMBERFILE_H
#define KOH_HELPDATA_PUBLISH_MEMBERFILE_H

#include <string>

#include "helpdata/publish/Publication.h"

class EditBuffer;

// Writes the buffer's text as the whole of the file path, built aside and
// put in place with the run's other changes. Raises IOException with the
// path when the file cannot be made or fewer bytes are written than the
// buffer holds; path is left as it was. No message is printed.
void writeMemberFile(Publication& run, EditBuffer& buffer, const char* path);

// Writes the buffer to a new file of the temporary directory whose name
// starts with prefix, made exclusively under a unique name (never through a
// link), recorded as a file of this run (the back-out removes it), and
// returns it, to go when the caller is done with it. Failures as above (a
// short write deletes it).
ScratchFile writeTemporaryMemberFile(Publication& run, EditBuffer& buffer, const char* prefix);
// The same in the directory of path, the new file's name being path's name
// followed by six characters (the fault seam names it path). Without
// named the back-out does not name it in its messages (it still removes
// it; it goes before anything else can fail).
ScratchFile writeMemberCopyBeside(Publication& run, EditBuffer& buffer, const char* path, bool named);

#endif
