// Renaming a search index: inside its files, where the engine keeps the
// index's name in 8-byte fields (upper case, NUL-padded), and in the name of
// the folder that holds it.
#ifndef KOH_CONFIGTOOL_SEARCH_RENINDEX_H
#define KOH_CONFIGTOOL_SEARCH_RENINDEX_H

#include <vector>

#include "string/RString.h"

class ToolRun;

// Whether a name fits an index-name field: 1 to 8 characters.
bool indexNameFits(const RString& name);

// Replaces, in the file directory\fileName, every field that holds oldName
// in upper case by newName in upper case (ASCII letters only; the callers'
// strings are not changed). A name of 8 characters is replaced wherever it
// stands; a shorter one only where NUL bytes follow it to the end of the
// field. The file is changed in place and keeps its length; a name across
// the boundary of two read blocks is found like any other. Prints message
// 22 and a "." for each replacement. Does nothing when a name does not fit
// a field, or when the file is not there; a file that is there but cannot
// be opened for update, or read, throws IOException with its name.
// Before the first change the file is recorded for back-out (with a copy of
// its contents); a block that cannot be written back whole throws
// IOException with the file's name, after the file was closed.
void renameIndexInFile(ToolRun& run, RString oldName, RString newName, const RString& directory,
                       const RString& fileName);

// The files of the folder and of its immediate subdirectories, as names
// relative to the folder ("name", "sub\\name"), in the order of a file
// list: a directory's files before its subdirectories, names without case,
// each subdirectory's files right after it.
// folders, when given, gets the folders below it, by the same paths.
std::vector<RString> listIndexFiles(const RString& folder, std::vector<RString>* folders = nullptr);

#endif
