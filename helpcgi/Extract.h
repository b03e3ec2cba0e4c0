// The Extract command: a help page, image or document from disk or from a
// component archive, with its content type; markup and text are edited on
// the way out (frame rewrite from "b=", "f=", "r=", the "Where Am I?" link,
// the base reference).
//
// Content types, by the text after the path's last "." (lower-cased),
// tested in this order:
//   ".htm..."  text/html         edited
//   ".jp..."   image/jpeg        unchanged
//   ".css"     text/css          edited
//   ".gif"     image/gif         unchanged
//   ".xbm"     image/xbm         unchanged
//   ".pdf"     application/pdf   unchanged; searched on disk when missing
//   ".png" image/png, ".svg" image/svg+xml, ".js" and ".mjs"
//   text/javascript, ".json" application/json, ".xml" application/xml,
//   ".ico" image/vnd.microsoft.icon, ".woff" font/woff, ".woff2"
//   font/woff2, ".ttf" font/ttf, ".otf" font/otf, ".webp" image/webp:
//   all unchanged
//   other      text/plain        edited
//
// A bare name is read from the language help directory before the archive,
// but never a name of the help system's own files (isSystemFileName): such
// a request goes to the archive, where the system's files are not, and is
// not found (404). A markup or text page is held whole only when it gets
// an edit (a frame to rewrite, a base reference, a "Where Am I?" link), all
// known before it is read; every other file, whatever its type, is written
// in pieces as it is read. The length goes in the header before the body
// (Content-Length).
//
// The "Where Am I?" link climbs from the page's place to the product's
// (where "Synch/" is): as many "../" as the page's URL has "/" after the
// product, that is two (command and number) and one for each "/" of the
// path after the number; or, when a base reference is inserted, as many as
// the base's address has (two and the "/" of the lookup name).
#ifndef KOH_HELPCGI_EXTRACT_H
#define KOH_HELPCGI_EXTRACT_H

#include <cstdint>
#include <memory>
#include <string>

#include "helpcgi/CgiRun.h"

class FileAccess;
class FileStream;

enum class ContentKind {
    kHtml,
    kJpeg,
    kCss,
    kGif,
    kXbm,
    kPdf,
    kPng,
    kSvg,
    kJavaScript,
    kJson,
    kXml,
    kIcon,
    kWoff,
    kWoff2,
    kTtf,
    kOtf,
    kWebp,
    kPlain
};

ContentKind contentKindOf(const std::string& path);
// The header type of a kind (NULL for html: the default header).
const char* contentTypeOf(ContentKind kind);
// Whether pages of the kind get the edits (html, css, plain).
bool isEditedKind(ContentKind kind);

// The value of key ("b=") in a query: up to the "+" before the next key's
// "=", "+" read as blanks, one trailing blank dropped. Unset for none.
Text queryValue(const char* query, const char* key);

// Opens directory + "/" + name, then directory + "/pdf/" + name, through
// files; the paths that did not open are added to list as "<li>" + path +
// "</li>\n" (the "pdf/" one first). Nothing is tried for a NULL directory or
// a name that leaves the directory.
std::unique_ptr<FileStream> findPdf(FileAccess& files, const char* directory, std::string& list, const char* name);

class EditBuffer;
class RootNode;
// The "Where Am I?" link of a page listed under record id with the lookup
// name, for a page whose address has up more "/" after "Extract/0/".
std::string synchLink(uint32_t recordId, const std::string& lookupName, size_t up, const std::string& label);
// Inserts the frame rewrite into page text: the first tag with an
// attribute value f (name="f") gets its src anchor set to b (and its page
// to r). An f that is no frame name (isFrameName) counts as none given, an r
// that is no frame source inside the product (isFrameSource) too. Exposed
// for tests.
void rewriteFrame(EditBuffer& page, const char* query, RootNode* navigation);

#endif
