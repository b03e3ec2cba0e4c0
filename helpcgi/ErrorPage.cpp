/*
 * Answers a request that cannot be served: fetches a message text, fills its placeholders and
 * writes the page with a fitting status. showError picks the status and goes on to
 * showErrorWithStatus, which gives way to showHelpDataFailure once the run has recorded an
 * unreadable file; otherwise writeErrorPage does the output. Every text comes through cgiMessage,
 * as the navigation labels do. Output goes to the shared response, so the run passed in is asked
 * only about failed files.
 */
#include "helpcgi/ErrorPage.h"

#include <cstring>
#include <iterator>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Escape.h"
#include "helpcgi/Response.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"

namespace {

const char kCatalogName[] = "kohwebx.cat";

platform::Catalog catalog() {
    CgiRun& run = cgiRun();
    if (!run.catalogTried) {
        // Set before the open, so a catalog that does not open is tried once and every later
        // message takes its built-in text.
        run.catalogTried = true;
        run.catalog = platform::catalogOpen(kCatalogName);
    }
    return run.catalog;
}

}  // namespace

// Escaping happens here, once, so value() can go into the page as it is: "x<y" is kept as
// "x&lt;y". A null text stays absent and value() gives NULL, whereas an empty text is present and
// gives "".
ErrorArg::ErrorArg(const char* text) : value_(text ? escapeHtml(text) : std::string()), present_(text != nullptr) {}

ErrorArg::ErrorArg(const std::string& text) : value_(escapeHtml(text)), present_(true) {}

ErrorArg ErrorArg::html(const std::string& markup) {
    // The members are set directly because the string constructor would escape the markup, turning
    // "<li>" into "&lt;li&gt;".
    ErrorArg a;
    a.value_ = markup;
    a.present_ = true;
    return a;
}

std::string cgiMessage(CgiMessage message) {
    const char* builtin = builtinText(kCgiMessageSet, message, MessageLevel::kError);
    platform::Catalog c = catalog();
    if (!c) return builtin;
    // The built-in text goes along as the fallback for a message the catalog does not hold.
    return platform::catalogGet(c, kCgiMessageSet, message, builtin);
}

void loadNavLabels(LabelGroup group) {
    CgiRun& run = cgiRun();
    if (group == LabelGroup::kFileLabels) {
        const CgiMessage fileLabels[kFileLabelCount] = {kMsgBpjFileLabel, kMsgCppFileLabel, kMsgHppFileLabel,
                                                        kMsgCFileLabel,   kMsgHFileLabel,   kMsgExeOrDllLabel};
        for (size_t i = 0; i < kFileLabelCount; ++i) run.fileLabels[i] = cgiMessage(fileLabels[i]);
        // Changing the group makes the next test load the arrow and document labels too; the kinds
        // of file are never loaded alone.
        group = LabelGroup::kTocLabels;
    }
    if (group == LabelGroup::kTocLabels) {
        run.labelExpand = cgiMessage(kMsgExpandLabel);
        run.labelContract = cgiMessage(kMsgContractLabel);
        run.labelDocument = cgiMessage(kMsgDocumentLabel);
        run.labelCurrentDocument = cgiMessage(kMsgCurrentDocumentLabel);
    } else if (group == LabelGroup::kSynchLabel) {
        run.labelWhereAmI = cgiMessage(kMsgWhereAmILabel);
    }
}

ResponseStatus errorStatusOf(CgiMessage message) {
    switch (message) {
    case kMsgBlankRequest:
    case kMsgUnrecognizedRequest:
    case kMsgQueryTooLong: return ResponseStatus::kBadRequest;
    case kMsgPdfNotFound:
    case kMsgTocEntryNotFound:
    case kMsgUnknownProduct:
    case kMsgSelectedFileNotFound:
    case kMsgSelectedFileEmpty:
    case kMsgFileNotInDatabase:
    case kMsgFramesetNotInDatabase:
    case kMsgNoSampleDirectory:
    case kMsgNoSynchFrameset: return ResponseStatus::kNotFound;
    case kMsgCannotOpenDatabase:
    case kMsgSelectedFileUnprintable:
    case kMsgFramesetWrongFormat:
    case kMsgMemberCompressed: return ResponseStatus::kHelpDataFailure;
    // Messages outside the three groups, such as kMsgSampleProjectPage, carry no error status.
    default: return ResponseStatus::kNone;
    }
}

CgiExitStatus showError(const CgiRun& run, CgiMessage message, const ErrorArg& a1, const ErrorArg& a2,
                        const ErrorArg& a3, const ErrorArg& a4, const ErrorArg& a5, const ErrorArg& a6) {
    return showErrorWithStatus(run, errorStatusOf(message), message, a1, a2, a3, a4, a5, a6);
}

namespace {

// The error page itself, as the status and message say.
CgiExitStatus writeErrorPage(ResponseStatus status, CgiMessage message, const ErrorArg& a1, const ErrorArg& a2,
                             const ErrorArg& a3, const ErrorArg& a4, const ErrorArg& a5, const ErrorArg& a6) {
    // The status comes before the header, since it has to be known by the time the header is sent.
    setResponseStatus(status);
    printContentType(nullptr);
    std::string header = cgiMessage(kMsgPageHeader);
    std::string text = cgiMessage(message);
    // The test is case-sensitive: a text with "<html" is a whole page and gets no header before
    // it.
    if (text.find("<html") == std::string::npos) respond(header);
    // The replacements are edits of the text as fetched, so a value that
    // holds a placeholder is written as it is.
    EditBuffer page(heapText(text.c_str(), text.size()), static_cast<int32_t>(text.size()), true);
    const ErrorArg* args[] = {&a1, &a2, &a3, &a4, &a5, &a6};
    char placeholder[3] = {'%', '1', '\0'};
    // All six placeholders are handled, given or not, so an unused one does not show on the page.
    // At i = 2 the placeholder is "%3" and a3 goes in.
    for (size_t i = 0; i < std::size(args); ++i) {
        placeholder[1] = static_cast<char>('1' + i);
        page.replaceAll(placeholder, args[i]->value());
    }
    page.replaceAll("%msg%", kCatalogName);
    page.write(responseStream());
    respond("\n");
    flushResponse();
    response().markAnswered();
    return kCgiExitOk;
}

}  // namespace

CgiExitStatus showHelpDataFailure(const CgiRun& run) {
    // Once part of the response has left, neither its status nor its body can be replaced. It is
    // then ended as incomplete, with no error page added to a half-sent body.
    if (!response().discardUnsent()) {
        response().markIncomplete();
        flushResponse();
        response().markAnswered();
        return kExitIncompleteResponse;
    }
    // Written directly, not through showErrorWithStatus: with this message and a failed file, that
    // method would call back here without end.
    return writeErrorPage(ResponseStatus::kHelpDataFailure, kMsgCannotOpenDatabase, run.files.failedPath(), {}, {}, {},
                          {}, {});
}

StepAnswer refuseUnreadHelpData(const CgiRun& run) {
    if (run.files.failed()) return showHelpDataFailure(run);
    return std::nullopt;
}

CgiExitStatus showErrorWithStatus(const CgiRun& run, ResponseStatus status, CgiMessage message, const ErrorArg& a1,
                                  const ErrorArg& a2, const ErrorArg& a3, const ErrorArg& a4, const ErrorArg& a5,
                                  const ErrorArg& a6) {
    // What was not found, or not understood, may be the help data that
    // could not be read; a database that could not be opened is the file
    // whose read failed (a path found from it may be missing).
    bool pageOfItsOwn = status == ResponseStatus::kHelpDataFailure && message != kMsgCannotOpenDatabase;
    // With a failed file, a 404 for kMsgFileNotInDatabase becomes the 500 page naming that file,
    // while kMsgMemberCompressed, a 500 with its own cause, keeps its page.
    if (!pageOfItsOwn && run.files.failed()) return showHelpDataFailure(run);
    return writeErrorPage(status, message, a1, a2, a3, a4, a5, a6);
}
