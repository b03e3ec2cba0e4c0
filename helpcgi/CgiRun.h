// The state of one kohwebx run: the request's parts, the resolved request,
// the archive paths, the response, the message catalog, the navigation
// labels and where the CGI variables come from. One request per run; tests
// and the fuzz target reset it between requests.
//
// The run is the program's one context: no other object of kohwebx's own
// holds mutable state. The command handlers, the steps of a request, the
// CGI variables and the error pages are given the run; the response and
// the catalog's texts, which the help data's hooks reach as well, find it
// through cgiRun().
#ifndef KOH_HELPCGI_CGIRUN_H
#define KOH_HELPCGI_CGIRUN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "helpcgi/Response.h"
#include "helpdata/files/FileAccess.h"
#include "platform/catalog.h"
#include "platform/failure.h"

struct HelpRequest;
// Deletes a request (HelpRequest.cpp, where the type is whole).
struct HelpRequestDeleter {
    void operator()(HelpRequest* request) const;
};
using HelpRequestPtr = std::unique_ptr<HelpRequest, HelpRequestDeleter>;

// A heap text that may be absent (NULL in the page algorithms).
using Text = std::optional<std::string>;
inline const char* textOf(const Text& t) { return t ? t->c_str() : nullptr; }

// The longest request text, query text that the run builds from a "?" in
// the request ("QUERY_STRING=" included), query text that the web server
// set, and built path a run accepts.
constexpr size_t kMaxRequestText = 255;
constexpr size_t kMaxQueryText = 255;
constexpr size_t kMaxServerQueryText = 32768;
constexpr size_t kMaxPath = 255;

// Where a run reads its CGI variables (PATH_INFO, QUERY_STRING, SERVER_NAME,
// ...): the process environment unless a caller (the fuzz target, tests)
// gives the run its own lookup. NULL restores the process environment.
using VariableLookup = const char* (*)(const char* name);
void setCgiVariableLookup(VariableLookup lookup);
struct CgiRun;
// A CGI variable of the run: QUERY_STRING is the text after a "?" of the
// request when it had one; every other name comes from the run's lookup.
const char* cgiVariable(const CgiRun& run, const char* name);

// The help data as a run reads it: the files themselves, and the first of
// them that is there but could not be opened, examined or read (an
// archive, a database, a page), with the system's reason. A run that met
// one answers 500 before any body went out, or ends cut short
// (kExitIncompleteResponse); answers about files that are not there are
// unchanged.
class CgiFiles : public FileAccess {
public:
    platform::Opened open(const char* name, const char* mode) override;
    void archiveUnreadable(const char* path, const std::string& systemText) override;
    void readFailed(const char* path, const platform::SystemError& error) override;

    bool failed() const { return failed_; }
    const std::string& failedPath() const { return failedPath_; }
    const std::string& failureText() const { return failureText_; }

private:
    void keep(const char* path, const std::string& text);

    bool failed_ = false;
    std::string failedPath_;
    std::string failureText_;
};

// The file-type labels of the sample listings (kMsgBpjFileLabel to
// kMsgExeOrDllLabel).
constexpr size_t kFileLabelCount = 6;

struct CgiRun {
    CgiRun();
    ~CgiRun();
    CgiRun(const CgiRun&) = delete;
    CgiRun& operator=(const CgiRun&) = delete;

    // The request parts.
    std::string languageWord;
    std::string productName;
    std::string commandWord;
    std::string numberText;
    int number = 0;
    std::string componentName = "main";
    std::string path;
    // The whole request text as given (for messages).
    std::string requestText;
    // The request text cut at its "#" and "?": the address the page was
    // asked for, after the program's own.
    std::string requestPathText;
    // The query that a "?" in the request text gave (it replaces the
    // server's QUERY_STRING for the run).
    Text requestQuery;

    // Every file of the help data is read through it; a read that fails
    // is kept there, by whichever step of the run met it.
    mutable CgiFiles files;

    HelpRequestPtr request;
    // Record id of the chosen language entry (or of the product entry).
    uint32_t languageEntryId = 0;
    Text componentArchivePath;
    Text mainArchivePath;

    Response response;
    VariableLookup variableLookup = nullptr;
    platform::Catalog catalog = nullptr;
    bool catalogTried = false;

    // Navigation labels (set 2).
    std::string labelExpand, labelContract, labelDocument, labelCurrentDocument, labelWhereAmI;
    std::string fileLabels[kFileLabelCount];
};

CgiRun& cgiRun();
// A fresh state (closes the catalog).
void resetCgiRun();

// The exit statuses of a run (kohcfg's are ExitStatus). Check answers with
// the archive reader's codes instead (checkStatus, Check.cpp).
enum CgiExitStatus : int {
    kCgiExitOk = 0,            // Extract, ExpComp, Readme, View, Version; every error page
    kExitFrames = 1,           // Expand, Synch, and the archive-path command
    kExitInsertionError = -1,  // the "Insertion Error" page
    // The response could not be finished (Response::complete), whatever
    // the handler answered.
    kExitIncompleteResponse = 8,
};

// A step of a handler: nothing (the handler goes on), or the answer it
// gave the request itself (an error page, written), with the run's exit
// status, which the handler returns.
using StepAnswer = std::optional<CgiExitStatus>;

#endif
