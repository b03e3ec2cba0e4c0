// The markup tokenizers: an HTML file or a short markup string into a list
// of elements, and the two text operations on element text.
//
// The tokenizers never reject input. Every character of the source ends up
// in some element, unchanged, except that the "<" of a tag whose name is not
// recognised is written "&lt;" and that element is text.
#ifndef KOH_CONFIGTOOL_MARKUP_MARKUPTOKENIZER_H
#define KOH_CONFIGTOOL_MARKUP_MARKUPTOKENIZER_H

#include "configtool/markup/Element.h"
#include "string/RString.h"

class FileAccess;

enum class TokenizeResult : int {
    kRead = 0,
    kUnreadable = 255,  // cannot be opened, is empty or cannot be read whole
};

// Reads the file whole through files (mode "rb"; its text ends at the first
// NUL byte, and every CR directly before an LF or a CR is dropped) and links
// its elements after head, which becomes the comment "<!>" (kind 3); the
// chain that holds head owns them, and counts (when given) counts them.
// Head is untouched when the file is unreadable.
//
// The text is cut into chunks, each ending just after a ">". Inside a chunk:
//   "<!"  a comment to the chunk's end; "<!--" without "-->" in the chunk
//         runs on to just after the next "-->" (or to the end of the text);
//   "<" + letter or "/" whose whole chunk names a recognised tag: a start or
//         end tag with the chunk's text;
//   any other "<": text "&lt;" + what follows up to the next "<" in the chunk;
//   anything else: text up to the next "<" in the chunk, a blank element when
//         it is only spaces, TABs, CRs and LFs.
TokenizeResult tokenizeFile(FileAccess& files, Element* head, const RString& path, ElementCounts* counts = nullptr);

// The elements of a short markup string (trailing "`" characters dropped),
// cut into pieces that end with a ">": a new chain whose first element has
// no previous, empty for an empty string.
ElementChain tokenizeText(const RString& markup);

// The text with normalised white space: trimmed, CR and TAB as spaces, runs
// of spaces as one, spaces after an LF dropped, LFs as spaces; a blank
// (space, TAB, CR or LF) that began or ended the text is put back. A text of
// blanks only gives its first character.
RString normalizeText(const RString& text);

// The plain text from "from" (included) up to "stop" (excluded) or the end
// of the list: the text of text elements, one space for each blank element
// and each br start tag.
RString collectText(const Element* from, const Element* stop);

#endif
