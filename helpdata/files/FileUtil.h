// File utilities of the help data library.
#ifndef KOH_HELPDATA_FILES_FILEUTIL_H
#define KOH_HELPDATA_FILES_FILEUTIL_H

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file.h"
#include "string/RString.h"

class FileAccess;

// Whether a file can be opened for reading through files: kPresent when it
// opens, or another process holds it (that case prints "Error checking for
// existence of file: ..." on standard error); kAbsent when it is not there;
// kUnknown, with the open's own failure in *error, when the system failed
// it for another reason (a directory opened as a file among them).
platform::Presence filePresence(FileAccess& files, const char* path, platform::SystemError* error);

// true when the file can be opened for reading through files, or exists but
// another process holds it (that case prints "Error checking for existence
// of file: ..." on standard error); false when it is missing or the system
// reports another error.
bool fileExists(FileAccess& files, const char* path);
// Whether the file is there, for a run that goes on without it when it is
// not: true as fileExists, false only when it is not there; raises
// IOException with path when the system could not tell (an I/O error, a
// refused access).
bool fileThere(FileAccess& files, const char* path);

// The first directory on the way from directory to directory + "\\" + path
// (each component of path but its last, or every one with lastToo) that is
// a symbolic link, in the caller's spelling; "" when there is none. The
// disk is asked only as deep as the directories exist, so the cost is
// linear in path's length.
std::string linkOnTheWay(const RString& directory, const RString& path, bool lastToo);

// chdir; a drive letter in front changes the drive first (nothing here).
// true when the current directory is path afterwards.
bool changeDirectory(const char* path);
// Whether changeDirectory could enter path; the current directory is never
// changed.
bool canEnterDirectory(const char* path);

void upperInPlace(char* text);
void lowerInPlace(char* text);
RString lowerCopy(const RString& text);

// Drops every CR directly followed by LF or CR. When something was dropped,
// text is replaced by a new, shorter text.
void removeCarriageReturns(std::unique_ptr<char[]>& text);

// A new text holding the n bytes at text and a NUL; the one-argument form
// copies a NUL-terminated text (NULL gives "").
std::unique_ptr<char[]> heapText(const char* text, size_t n);
std::unique_ptr<char[]> heapText(const char* text);

// A new text of the decimal digits of n.
std::unique_ptr<char[]> numberText(unsigned long n);

// A relative path that stays inside the directory it is joined to: not
// empty, not absolute ("/" or "\" first, or a drive "X:"), no ":" and no
// ".." segment under either separator.
bool isSafeRelativePath(const char* path);

// One name within its directory: not empty, not "." or "..", no separator
// ("/" or "\\") and no ":" (so no drive either).
bool isPlainName(const char* name);

// Whether the file name of path (its last component) ends in ending
// (".zip", ".toc", ".htm"), without regard to ASCII case. A folder on the
// way never counts: "/srv/docs.zip/help" and "a.zipped" do not end in ".zip".
bool hasNameEnding(const char* path, const char* ending);
// path with its name's ending (as hasNameEnding finds it) replaced by
// replacement; path unchanged when its name has no such ending.
RString withNameEnding(const RString& path, const char* ending, const char* replacement);

// A path as messages show it, in one separator style: a path that holds a
// "/" (one a Linux caller gave) with every "\\" turned into "/", any other
// as it is.
std::string shownPath(const std::string& path);
// The directory of path as messages show it ("." for a bare name).
std::string shownDirectoryOf(const std::string& path);

// Byte-wise match of text against pattern with an any-run and an any-one
// character (callers pass '*' and '?'); only the last any-run is backtracked.
bool wildcardMatch(const char* text, const char* pattern, char anyRun, char anyOne);

#endif
