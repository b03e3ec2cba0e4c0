// The sample pages of a product's samples directory: the listing below a
// "~" navigation entry, View of a sample file, and the Readme page of a
// sample project.
//
// The open state of a listing lives in the Expand request's path,
// head;dir1;dir2;...: each directory link names the open path that the
// next request renders. Listing rows:
//   directory  row kind 1 (open) or 0, target "<a href=\"head;dir\">", link kind 98
//   empty open directory  one more row with the text of kMsgEmptyDirectory (20)
//   file       row kind 3, target "<a target=\"content\" href=\"../../View/0/0/sub/name\">", link kind 99
#ifndef KOH_HELPCGI_SAMPLES_H
#define KOH_HELPCGI_SAMPLES_H

#include <cstddef>
#include <string>

#include "helpcgi/CgiRun.h"

class CgiTocRenderer;
class Node;

void listSampleDir(CgiTocRenderer& renderer, Node* entry, bool readmeShown);

// A copy with every "/" turned into "\\"; unset for an empty text.
Text toBackslashes(const char* text);
void backslashesToSemicolons(std::string& text);
// 1-based position of the first occurrence of search at or after the
// 0-based offset (0 for none); findLast the last one.
size_t findFrom(const std::string& text, const char* search, size_t offset);
size_t findLast(const std::string& text, const char* search, size_t offset);
// Whether a file may be sent as text/plain: no control character other
// than TAB, LF and CR, no NUL (bytes from 128 up are characters).
bool isPrintable(const char* bytes, size_t n);

#endif
