#include "helpcgi/ErrorPage.h"

#include <cstring>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Escape.h"
#include "helpcgi/Response.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileUtil.h"
#include "helpdata/MessageTable.h"

namespace {

const char kCatalogName[] = "kohwebx.cat";

platform::Catalog catalog() {
    CgiRun& run = cgiRun();
    if (!run.catalogTried) {
        run.catalogTried = true;
        run.catalog = platform::catalogOpen(kCatalogName);
    }
    return run.catalog;
}

}  // namespace

ErrorArg::ErrorArg(const char* text) : value_(text ? escapeHtml(text) : std::string()), present_(text != nullptr) {}

ErrorArg::ErrorArg(const std::string& text) : value_(escapeHtml(text)), present_(true) {}

ErrorArg ErrorArg::html(const std::string& markup) {
    ErrorArg a;
    a.value_ = markup;
    a.present_ = true;
    return a;
}

std::string cgiMessage(int number) {
    const char* builtin = builtinText(kCgiMessageSet, number, MessageLevel::kError);
    platform::Catalog c = catalog();
    if (!c) return builtin;
    return platform::catalogGet(c, kCgiMessageSet, number, builtin);
}

void loadNavLabels(int group) {
    CgiRun& run = cgiRun();
    if (group == 2) {
        for (int i = 0; i < 6; ++i) run.fileLabels[i] = cgiMessage(23 + i);
        group = 1;
    }
    if (group == 1) {
        run.labelExpand = cgiMessage(29);
        run.labelContract = cgiMessage(30);
        run.labelDocument = cgiMessage(32);
        run.labelCurrentDocument = cgiMessage(33);
    } else if (group == 3) {
        run.labelWhereAmI = cgiMessage(31);
    }
}

int errorStatusOf(int number) {
    switch (number) {
    case 7: case 8: case 38:
        return kBadRequest;
    case 1: case 2: case 9: case 13: case 14: case 16: case 17: case 18: case 34:
        return kNotFound;
    case 5: case 15: case 36: case 37:
        return kHelpDataFailure;
    default:
        return kStatusNone;
    }
}

void showError(int number, const ErrorArg& a1, const ErrorArg& a2, const ErrorArg& a3, const ErrorArg& a4,
               const ErrorArg& a5, const ErrorArg& a6) {
    showErrorWithStatus(errorStatusOf(number), number, a1, a2, a3, a4, a5, a6);
}

void showErrorWithStatus(int status, int number, const ErrorArg& a1, const ErrorArg& a2, const ErrorArg& a3,
                         const ErrorArg& a4, const ErrorArg& a5, const ErrorArg& a6) {
    if (status != kStatusNone) setResponseStatus(status);
    printContentType(nullptr);
    std::string header = cgiMessage(22);
    std::string text = cgiMessage(number);
    if (text.find("<html") == std::string::npos) respond(header);
    // The replacements are edits of the text as fetched, so a value that
    // holds a placeholder is written as it is.
    EditBuffer page(heapText(text.c_str(), text.size()), static_cast<int32_t>(text.size()), true);
    const ErrorArg* args[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    char placeholder[3] = {'%', '1', '\0'};
    for (int i = 0; i < 6; ++i) {
        placeholder[1] = static_cast<char>('1' + i);
        page.replaceAll(placeholder, args[i]->value());
    }
    page.replaceAll("%msg%", kCatalogName);
    page.write(responseStream());
    respond("\n");
    endRun(0);
}
