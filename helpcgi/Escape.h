// The one place where text from a request or the CGI environment is made
// safe for the page it goes into, and where request paths are checked.
// Pages call these; no page writes request text raw.
#ifndef KOH_HELPCGI_ESCAPE_H
#define KOH_HELPCGI_ESCAPE_H

#include <string>

#include "helpdata/files/FileUtil.h"  // isSafeRelativePath

// Page text: & < > " ' become character references.
std::string escapeHtml(const char* text);
// The same, appended to out.
void appendEscapedHtml(std::string& out, const char* text);
inline std::string escapeHtml(const std::string& text) { return escapeHtml(text.c_str()); }
// A double-quoted attribute value: as escapeHtml.
inline std::string escapeAttribute(const char* text) { return escapeHtml(text); }
inline std::string escapeAttribute(const std::string& text) { return escapeHtml(text.c_str()); }
// A double-quoted attribute value that is attribute text already, its
// character references kept (a link as a navigation page wrote it): only
// the quote that would end the value, '"', becomes "&quot;".
std::string escapeAttributeText(const char* text);
// The same, appended to out.
void appendEscapedAttributeText(std::string& out, const char* text);
inline std::string escapeAttributeText(const std::string& text) { return escapeAttributeText(text.c_str()); }
// A URL path inside an attribute: bytes outside the unreserved set and "/"
// are percent-encoded (so quotes, blanks and "<" cannot end the attribute).
std::string encodeUrlPath(const char* text);
// A URL query argument: as encodeUrlPath, "/" included.
std::string encodeUrlArgument(const char* text);

// A path from a request that names a file inside the help data: a safe
// relative path that also holds no percent-encoded ".", "/" or "\\"
// ("%2E", "%2F", "%5C" in either case), which could only be an attempt to
// leave the directory through a second decoding.
bool isSafeRequestPath(const char* path);
// A frame source from a request: a relative path inside the product, as
// isSafeRequestPath takes it, that a browser cannot read as another host or
// scheme either: no "\\" at all, no control character, no leading blank.
bool isFrameSource(const char* path);
// A frame name from a request: a value that can stand inside a
// double-quoted attribute (no '"', no control character).
bool isFrameName(const char* name);
// A plain host name with an optional port: letters, digits, "-", "." and
// one ":" followed by digits.
bool isPlainHostName(const char* host);

#endif
