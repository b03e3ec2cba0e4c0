/*
 * Turns a message number into finished text and sends it to the console or the log. error(),
 * warning() and info() pick the built-in text for their level and go through plain() to catalog(),
 * which prefers the catalog's text, fills in the arguments and chooses the output. The catalog
 * path, log file and quiet flag are shared state that has to be set before printing starts.
 */
#include "helpdata/messages/Messages.h"

#include <cstdio>

#include "platform/catalog.h"
#include "platform/file.h"

namespace {

const char kNotInCatalog[] = "The requested message was not in the catalog.\n";
const char kCatalogMissing[] =
    "The message catalog kohwebx.cat could not be opened. \n\nEither invoke kohcfg from the directory "
    "containing kohwebx.cat, or\nuse the /from flag to point to that directory \n(e.g. \"kohcfg cmdstring "
    "/from d:\\sxrsift_nt\").\n";

// The catalog's text of number, or the built-in text when the catalog
// cannot be opened; the catalog is closed again at once.
RString catalogText(const std::string& path, ToolMessage number, const RString& builtin) {
    platform::Catalog catalog = platform::catalogOpen(path.c_str());
    if (!catalog) return builtin;
    RString text(platform::catalogGet(catalog, kToolMessageSet, number, kNotInCatalog));
    platform::catalogClose(catalog);
    return text;
}

}  // namespace

void Messages::setCatalogDirectory(const char* dir) { catalogPath_ = std::string(dir ? dir : "") + "\\kohwebx.cat"; }

void Messages::setLogFile(const char* name) {
    logSet_ = name != nullptr;
    logFile_ = name ? name : "";
}

ToolMessage Messages::catalog(ToolMessage number, const RString& text, const char* a1, const char* a2, const char* a3,
                              bool rewriteOptions) const {
    RString out = catalogText(catalogPath_, number, text);
    // builtinText gives "" for an unknown number, so without a catalog such a message becomes this
    // notice instead of an empty line of output.
    if (out.length() == 0) out = kCatalogMissing;
    // Each replacement works on the result of the one before, so "%2" passed as a1 is itself
    // replaced by a2.
    if (a1) out.replace("%1", a1);
    if (a2) out.replace("%2", a2);
    if (a3) out.replace("%3", a3);
    // Folded after the arguments are in, so an argument "a%%b" prints as "a%b".
    out.replace("%%", "%");
    // Comes last and therefore touches the arguments too. " /from" becomes " -from", but the slash
    // in "d:/x" stays because it follows a colon.
    if (rewriteOptions) {
        out.replace(" /", " -");
        out.replace("(/", "(-");
        out.replace("[/", "[-");
    }
    if (!logging()) {
        std::fputs(out.text(), stdout);
        std::fflush(stdout);
    } else {
        appendToLog(out.text());
    }
    return number;
}

ToolMessage Messages::plain(ToolMessage number, const RString& text, const char* a1, const char* a2,
                            const char* a3) const {
    return catalog(number, text, a1, a2, a3, false);
}

// Has no quiet check. A number without an error row still prints, because findMessage falls back
// to the number's first row.
ToolMessage Messages::error(ToolMessage number, const char* a1, const char* a2, const char* a3) const {
    return plain(number, builtinText(kToolMessageSet, number, MessageLevel::kError), a1, a2, a3);
}

ToolMessage Messages::warning(ToolMessage number, const char* a1, const char* a2, const char* a3) const {
    // A quiet run without a log stops before the catalog is opened, but the caller still gets the
    // number back.
    if (quiet_ && !logging()) return number;
    return plain(number, builtinText(kToolMessageSet, number, MessageLevel::kWarning), a1, a2, a3);
}

ToolMessage Messages::info(ToolMessage number, const char* a1, const char* a2, const char* a3) const {
    if (quiet_ && !logging()) return number;
    return plain(number, builtinText(kToolMessageSet, number, MessageLevel::kInfo), a1, a2, a3);
}

void Messages::printText(const char* text) const {
    if (!quiet_ && !logging()) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    } else {
        // Also reached when quiet is set without a log file; appendToLog then drops the text.
        appendToLog(text);
    }
}

void Messages::appendToLog(const char* text) const {
    if (!logging() || !text) return;
    std::unique_ptr<platform::File> f = platform::File::open(logFile_.c_str(), "ab");
    if (f) f->write(text, std::char_traits<char>::length(text));
}
