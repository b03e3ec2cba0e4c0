#include "helpdata/messages/Messages.h"

#include <cstdio>

#include "platform/catalog.h"
#include "platform/file.h"

MessageSettings& messageSettings() {
    static MessageSettings settings;
    return settings;
}

namespace {

const char kNotInCatalog[] = "The requested message was not in the catalog.\n";
const char kCatalogMissing[] =
    "The message catalog kohwebx.cat could not be opened. \n\nEither invoke kohcfg from the directory "
    "containing kohwebx.cat, or\nuse the /from flag to point to that directory \n(e.g. \"kohcfg cmdstring "
    "/from d:\\sxrsift_nt\").\n";

platform::Catalog openCatalog;

}  // namespace

ToolMessage catalogMessage(ToolMessage number, const RString& text, const char* a1, const char* a2,
                           const char* a3, bool rewriteOptions) {
    MessageSettings& settings = messageSettings();
    if (settings.catalogHandle == 0) {
        openCatalog = platform::catalogOpen(settings.catalogPath);
        settings.catalogHandle = openCatalog ? 1 : -1;
    }
    RString out = settings.catalogHandle == -1
                      ? text
                      : RString(platform::catalogGet(openCatalog, kToolMessageSet, number, kNotInCatalog));
    if (out.length() == 0) out = kCatalogMissing;
    if (openCatalog) platform::catalogClose(openCatalog);
    openCatalog = nullptr;
    settings.catalogHandle = 0;

    if (a1) out.replace("%1", a1);
    if (a2) out.replace("%2", a2);
    if (a3) out.replace("%3", a3);
    out.replace("%%", "%");
    if (rewriteOptions) {
        out.replace(" /", " -");
        out.replace("(/", "(-");
        out.replace("[/", "[-");
    }
    if (!settings.logFileName) {
        std::fputs(out.text(), stdout);
        std::fflush(stdout);
    } else {
        appendToLog(out.text());
    }
    return number;
}

ToolMessage plainMessage(ToolMessage number, const RString& text, const char* a1, const char* a2, const char* a3) {
    return catalogMessage(number, text, a1, a2, a3, false);
}

ToolMessage errorMessage(ToolMessage number, const char* a1, const char* a2, const char* a3) {
    return plainMessage(number, builtinText(kToolMessageSet, number, MessageLevel::kError), a1, a2, a3);
}

ToolMessage warningMessage(ToolMessage number, const char* a1, const char* a2, const char* a3) {
    if (messageSettings().quietLevel >= 2 && !messageSettings().logFileName) return number;
    return plainMessage(number, builtinText(kToolMessageSet, number, MessageLevel::kWarning), a1, a2, a3);
}

ToolMessage infoMessage(ToolMessage number, const char* a1, const char* a2, const char* a3) {
    if (messageSettings().quietLevel >= 1 && !messageSettings().logFileName) return number;
    return plainMessage(number, builtinText(kToolMessageSet, number, MessageLevel::kInfo), a1, a2, a3);
}

void printText(const char* text) {
    if (messageSettings().quietLevel == 0 && !messageSettings().logFileName) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    } else {
        appendToLog(text);
    }
}

void appendToLog(const char* text) {
    if (!messageSettings().logFileName || !text) return;
    std::unique_ptr<platform::File> f = platform::File::open(messageSettings().logFileName, "ab");
    if (f) f->write(text, std::char_traits<char>::length(text));
}
