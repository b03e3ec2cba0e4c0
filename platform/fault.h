// Test seam: makes the platform misbehave on purpose, so retries and the
// back-out after a failed write, read or call are tested without a failing
// disk.
//
// A rule names a file by the end of its path (compared without case, either
// separator; a final "*" stands for the rest of the last component, so that
// "main.toc.kohbak*" names the copies kept of main.toc whatever their random
// part) and counts the events of one kind of matching files from 1.
// Rules come from these calls or, for whole programs under test, from the
// environment variable KOH_FAULTS, read once at the first file operation:
//   KOH_FAULTS="open:NAME:N:ERROR[:COUNT];write:NAME:N[:KEEP];rename:NAME:N:ERROR;
//               CALL:NAME:N[:ERROR[:COUNT]];signal:NAME:N:SIGNAL;trace:FILE;pause"
// open:   opens N .. N+COUNT-1 (COUNT 1 by default, 0 for all later ones) of
//         NAME fail with the runtime error number ERROR;
// write:  the Nth write to NAME stores only KEEP bytes (0 by default) and
//         reports a short write;
// rename: the Nth rename of a file to NAME (a file put in place, a folder
//         moved) fails with the runtime error number ERROR;
// CALL:   one of the calls below; calls N .. N+COUNT-1 (as for open) of NAME
//         fail with the runtime error number ERROR (60 by default):
//           read     a read of the system of an open file NAME (a failed
//                    read, not the end of the file)
//           fsync    NAME's bytes made durable (File::sync)
//           dirsync  the entries of the directory NAME made durable
//           link     a second name made for the file NAME
//           unlink   NAME removed (a file, an empty directory, or a name
//                    that removeTree removes below the path it was given)
//           mkdir    the directory NAME made
//           stat     NAME examined (whether it is there, its kind, size or
//                    mode; each item of a directory read)
//           close    the close of the file NAME opened for writing (the
//                    descriptor goes all the same)
//           lock     the advisory lock of the open file NAME taken (the
//                    system refuses it)
//           seek     an lseek of the open file NAME (a seek, a tell that
//                    asks the system, the end of a file read at offsets)
//           flush    standard output ("stdout") flushed, what stdio holds
//                    of it included
// signal: at the Nth event of NAME (every kind counted together, as the
//         trace lists them) the process sends itself SIGNAL ("TERM", "INT",
//         "HUP", "KILL" or a number), so a test interrupts a run at a chosen
//         step;
// trace:  every event the seam sees is appended to FILE as a line
//         "KIND NAME" (KIND open, write, rename or one of the calls above),
//         NAME as the file layer names it, so a test can count a program's
//         events of each kind and then fail each. An open that makes a new
//         file under a name no file had (an exclusive create) is traced as
//         "create NAME" and counted as an open by the rules; NAME lies in
//         the directory of the file made.
// pause:  at every event the seam sees (after its trace line, before the
//         call) the process stops itself (SIGSTOP), so that a test that
//         runs it sees the files between any two of its calls and then lets
//         it go on (SIGCONT);
// A failure the seam makes carries the system's error of its kind (9 a
// refused access, 10 no such file, 24 too many files, 60 an I/O error, and
// two the runtime numbers fold into 60: 28 a full disk, 30 a read-only file
// system).
#ifndef KOH_PLATFORM_FAULT_H
#define KOH_PLATFORM_FAULT_H

#include <cstddef>
#include <string>

#include "platform/errors.h"

namespace platform {
namespace fault {

// The seam's numbers of the two failures that a SystemError reports as
// kErrSystem and its refusal() tells apart.
constexpr int kSeamDiskFull = 28;
constexpr int kSeamReadOnly = 30;

// The calls of the file layer, besides opens, writes and renames, that the
// seam counts and fails.
enum class Call { kRead, kSync, kDirectorySync, kLink, kUnlink, kMakeDirectory, kStat, kClose, kLock, kSeek, kFlush };

void failOpen(const std::string& name, int nth, int error, int count = 1);
void shortWrite(const std::string& name, int nth, size_t keep = 0);
void failRename(const std::string& name, int nth, int error);
void failCall(Call call, const std::string& name, int nth, int error = kErrSystem, int count = 1);
void signalAt(const std::string& name, int nth, int signal);
// Appends the trace lines to the file at path from now on ("" stops).
void traceTo(const std::string& path);
void clear();  // every rule, and the trace

// Used by the file layer: the error an open must fail with (0 for none),
// and how many bytes of a write may be stored (bytes when no rule applies).
int onOpen(const std::string& path);
// The same for an open that makes a new file exclusively (traced "create").
int onCreate(const std::string& path);
size_t onWrite(const std::string& path, size_t bytes);
// The error a rename of a file to path must fail with (0 for none).
int onRename(const std::string& path);
// The error the call on path must fail with (0 for none).
int onCall(Call call, const std::string& path);
// The POSIX errno that stands for an error the seam makes.
int errnoOf(int runtimeError);

}  // namespace fault
}  // namespace platform

#endif
