// File attributes, as the help system changes them.
#ifndef KOH_PLATFORM_ATTRIBUTES_H
#define KOH_PLATFORM_ATTRIBUTES_H

#include "platform/errors.h"

namespace platform {

// Gives the owner read and write permission on the file (as clearing the
// read-only attribute does on Windows), so that a file copied from
// read-only media can be changed afterwards. Failed when the file cannot
// be changed.
Outcome makeReadWrite(const char* path);

// Gives the file at to the extended attributes of the file at from, its ACL
// among them ("system.posix_acl_access" on Linux) and the user's own
// ("user.*"), neither path followed through a link; an attribute that to has
// and from has not is removed (one inherited from the directory's default
// ACL, say), but for to's security labels. What cannot be kept there is
// passed over: a file system without extended attributes or ACLs, a
// namespace that the process may not read or set (trusted.*, security.*
// for a user who is not root). Failed when either file cannot be examined
// (a missing file), or an attribute was not written for want of room or
// through an I/O error.
Outcome copyExtendedAttributes(const char* from, const char* to);

}  // namespace platform

#endif
