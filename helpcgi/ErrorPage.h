// Error pages and the texts of set 2 of "kohwebx.cat".
//
// An error page is: a CGI "Status:" line and the header
// "Content-type: text/html" (unless a header is out already; a status still
// goes before a header that has not reached the stream), the page header
// (kMsgPageHeader, 22) unless the message text holds "<html", the message text with
// "%1" to "%6" and "%msg%" replaced, and a line feed. The run then ends with
// exit code 0.
//
// Statuses, chosen from what the request resolved to (never from its text):
//   400  the request is blank, malformed, unknown or too long
//        (kMsgBlankRequest 7, kMsgUnrecognizedRequest 8, kMsgQueryTooLong 38)
//   404  a file, entry, product, language or component is not there
//        (kMsgPdfNotFound 1, kMsgTocEntryNotFound 2, kMsgUnknownProduct 9,
//        kMsgSelectedFileNotFound 13, kMsgSelectedFileEmpty 14,
//        kMsgFileNotInDatabase 16, kMsgFramesetNotInDatabase 17,
//        kMsgNoSampleDirectory 18, kMsgNoSynchFrameset 34)
//   500  the help data cannot be used: an archive or database that cannot
//        be opened or read, a member stored compressed, a frameset in the
//        wrong format, a sample that cannot be shown (kMsgCannotOpenDatabase 5,
//        kMsgSelectedFileUnprintable 15, kMsgFramesetWrongFormat 36,
//        kMsgMemberCompressed 37)
//   none kMsgSampleProjectPage (35) is a whole page of its own (200)
#ifndef KOH_HELPCGI_ERRORPAGE_H
#define KOH_HELPCGI_ERRORPAGE_H

#include <string>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Response.h"
#include "helpdata/messages/MessageTable.h"

// A value for a placeholder. Text from a request, the environment or the
// help data is HTML-escaped; html() marks text that is page markup already
// (built from escaped parts). A NULL text replaces its placeholder by nothing.
class ErrorArg {
public:
    ErrorArg() = default;
    ErrorArg(const char* text);
    ErrorArg(const std::string& text);
    static ErrorArg html(const std::string& markup);
    const char* value() const { return present_ ? value_.c_str() : nullptr; }

private:
    std::string value_;
    bool present_ = false;
};

// The status that a message's page carries by default.
ResponseStatus errorStatusOf(CgiMessage message);

// The run's error page of a message, written and flushed: the handler
// answers with it, returning the exit status it gives.
[[nodiscard]] CgiExitStatus showError(const CgiRun& run, CgiMessage message, const ErrorArg& a1 = {},
                                      const ErrorArg& a2 = {}, const ErrorArg& a3 = {}, const ErrorArg& a4 = {},
                                      const ErrorArg& a5 = {}, const ErrorArg& a6 = {});
// The same page with another status (a request refused for its form; an
// archive that could not be read). A run whose help data could not be read
// answers with showHelpDataFailure instead of any page but a 500 one.
[[nodiscard]] CgiExitStatus showErrorWithStatus(const CgiRun& run, ResponseStatus status, CgiMessage message,
                                                const ErrorArg& a1 = {}, const ErrorArg& a2 = {},
                                                const ErrorArg& a3 = {}, const ErrorArg& a4 = {},
                                                const ErrorArg& a5 = {}, const ErrorArg& a6 = {});

// The answer of a run whose help data could not be read (CgiFiles): the
// 500 page of kMsgCannotOpenDatabase (5) naming the file, in place of
// whatever was pending, when nothing has reached the stream yet; else the
// response is cut short (kExitIncompleteResponse).
[[nodiscard]] CgiExitStatus showHelpDataFailure(const CgiRun& run);
// showHelpDataFailure when the run's help data could not be read: asked
// before a body goes out.
[[nodiscard]] StepAnswer refuseUnreadHelpData(const CgiRun& run);

// The text of a set-2 message: from the catalog, else the built-in text.
std::string cgiMessage(CgiMessage message);

// The groups of navigation labels.
enum class LabelGroup : int {
    kTocLabels = 1,   // the arrows and documents (29, 30, 32, 33)
    kFileLabels = 2,  // the file kinds (23 to 28), then kTocLabels
    kSynchLabel = 3,  // the synchronisation link (31)
};
// Loads a group of navigation labels into the run.
void loadNavLabels(LabelGroup group);

#endif
