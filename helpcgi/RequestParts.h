// The request text and its parts.
//
// Grammar (PATH_INFO, or the program's arguments joined by blanks):
//   /language/product/command/number/path
//   /language/product/command/number/component/path
// optionally followed by "?" query and "#" fragment. The first character is
// skipped unlooked-at; parts end at "/" or "\\"; after five parts all the
// remaining text (separators included) is part 6; empty parts are allowed.
#ifndef KOH_HELPCGI_REQUESTPARTS_H
#define KOH_HELPCGI_REQUESTPARTS_H

#include <cstddef>
#include <string>
#include <vector>

struct CgiRun;

// The parts that the separators end (at most five separators are
// honoured; the remaining text is one more part), and the fewest parts a
// request has.
constexpr size_t kSeparatedParts = 5;
constexpr size_t kMinRequestParts = 5;
// The part that holds the number (1-based; the path follows it).
constexpr int kNumberPart = 4;

struct RequestText {
    std::string text;  // cut at "#" and "?"
    bool hasQuery = false;
    std::string query;  // the text after the first "?"
};

// Cuts the text at its first "#", then at its first "?" (the rest is the query).
RequestText cutRequestText(const std::string& text);
// The parts of a request text (no parts for an empty text).
std::vector<std::string> splitRequest(const std::string& text);
// The number of "/" in a request text after the separator that ends its
// part number (1-based; the first character is skipped as splitRequest
// skips it); 0 when the text has fewer parts.
size_t slashesAfterPart(const std::string& text, int part);
// The parts joined by "/".
std::string joinParts(const std::vector<std::string>& parts);
// A number read as atoi reads it: leading blanks, a sign, digits; 0 when
// there are none; held to the range of int.
int requestNumber(const char* text);
// Stores the parts in the run (count: the number of parts minus one) and
// resolves the request.
void setRequestParts(CgiRun& run, const std::vector<std::string>& parts, int count);

#endif
