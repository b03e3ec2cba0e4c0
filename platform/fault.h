// Test seam: makes the platform misbehave on purpose, so retries and the
// back-out after a failed write are tested without a full disk.
//
// A rule names a file by the end of its path (compared without case, either
// separator) and counts the opens, or the writes, of matching files from 1.
// Rules come from these calls or, for whole programs under test, from the
// environment variable KOH_FAULTS, read once at the first file operation:
//   KOH_FAULTS="open:NAME:N:ERROR[:COUNT];write:NAME:N[:KEEP];rename:NAME:N:ERROR;
//               signal:NAME:N:SIGNAL;trace:FILE"
// open:   opens N .. N+COUNT-1 (COUNT 1 by default, 0 for all later ones) of
//         NAME fail with the runtime error number ERROR;
// write:  the Nth write to NAME stores only KEEP bytes (0 by default) and
//         reports a short write;
// rename: the Nth rename of a file to NAME (a file put in place) fails with
//         the runtime error number ERROR;
// signal: at the Nth event of NAME (its opens, writes and renames counted
//         together) the process sends itself SIGNAL ("TERM", "INT", "HUP",
//         "KILL" or a number), so a test interrupts a run at a chosen step;
// trace:  every open, write and rename the seam sees is appended to FILE as
//         a line "open NAME", "write NAME" or "rename NAME", NAME as the file
//         layer names it, so a test can count a program's opens and writes
//         and then fail each.
#ifndef KOH_PLATFORM_FAULT_H
#define KOH_PLATFORM_FAULT_H

#include <cstddef>
#include <string>

namespace platform {
namespace fault {

void failOpen(const std::string& name, int nth, int error, int count = 1);
void shortWrite(const std::string& name, int nth, size_t keep = 0);
void failRename(const std::string& name, int nth, int error);
void signalAt(const std::string& name, int nth, int signal);
// Appends the trace lines to the file at path from now on ("" stops).
void traceTo(const std::string& path);
void clear();  // every rule, and the trace

// Used by the file layer: the error an open must fail with (0 for none),
// and how many bytes of a write may be stored (bytes when no rule applies).
int onOpen(const std::string& path);
size_t onWrite(const std::string& path, size_t bytes);
// The error a rename of a file to path must fail with (0 for none).
int onRename(const std::string& path);

}  // namespace fault
}  // namespace platform

#endif
