// File utilities of the help data library.
#ifndef KOH_HELPDATA_FILEUTIL_H
#define KOH_HELPDATA_FILEUTIL_H

#include <cstddef>
#include <memory>

#include "string/RString.h"

// true when the file can be opened for reading, or exists but another
// process holds it (that case prints "Error checking for existence of file:
// ..." on standard error); false when it is missing or the system reports
// another error.
bool fileExists(const char* path);

#ifndef KOH_FLAVOUR_CGI
// Copies source over destination, with overwriting allowed: the copy is
// built aside and put in place with the run's other changes
// (Publication.h); throws IOException with the destination's name when it
// fails, and the destination stays as it was.
void copyFile(const char* source, const char* destination);
// Writes text (length bytes) as the whole of the file path, in text mode
// (each LF written as CR LF), built aside as copyFile builds its copy; a
// short write, or a file that cannot be made, throws IOException with its
// name and leaves it as it was.
void writeTextFile(const char* path, const char* text, size_t length);
// Removes a file with the run's other changes, so that the back-out of a
// failed run brings it back. A missing file is no error.
void removeFileOfRun(const char* path);
// The same for directory + "\\" + name.
void removeInDirectory(const RString& directory, const RString& name);
#endif

// mkdir; in kohcfg a made directory is recorded (createdDirectories and the
// run's journal) and the back-out removes it when it is empty.
int makeDirectory(const char* path);
// makeDirectory for a directory the run goes on in: true when it is there
// afterwards (made now, or there before), false when it could not be made.
bool makeNeededDirectory(const char* path);
// chdir; a drive letter in front changes the drive first (nothing here).
int changeDirectory(const char* path);
// Whether changeDirectory can enter path; the current directory stays as it
// was.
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

// Byte-wise match of text against pattern with an any-run and an any-one
// character (callers pass '*' and '?'); only the last any-run is backtracked.
bool wildcardMatch(const char* text, const char* pattern, char anyRun, char anyOne);

#endif
