// The state of one kohwebx run: the request's parts, the resolved request,
// the archive paths, whether the response header is out, the message
// catalog and the navigation labels. One request per run; tests and the
// fuzz target reset it between requests.
#ifndef KOH_HELPCGI_CGIRUN_H
#define KOH_HELPCGI_CGIRUN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/catalog.h"

struct HelpRequest;

// A heap text that may be absent (NULL in the page algorithms).
using Text = std::optional<std::string>;
inline const char* textOf(const Text& t) { return t ? t->c_str() : nullptr; }

// The longest request text, query text ("QUERY_STRING=" included) and
// built path a run accepts.
constexpr size_t kMaxRequestText = 255;
constexpr size_t kMaxQueryText = 255;
constexpr size_t kMaxPath = 255;

struct CgiRun {
    CgiRun();
    ~CgiRun();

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

    std::unique_ptr<HelpRequest> request;
    // Record id of the chosen language entry (or of the product entry).
    uint32_t languageEntryId = 0;
    Text componentArchivePath;
    Text mainArchivePath;

    bool headerPrinted = false;
    platform::Catalog catalog = nullptr;
    bool catalogTried = false;

    // Navigation labels (set 2).
    std::string labelExpand, labelContract, labelDocument, labelCurrentDocument, labelWhereAmI;
    std::string fileLabels[6];  // 23 to 28
};

CgiRun& cgiRun();
// A fresh state (closes the catalog).
void resetCgiRun();

// How a run ends: the response is flushed and RunEnded{code} is thrown;
// kohwebxMain catches it and returns the code as the exit status.
struct RunEnded {
    int code;
};
[[noreturn]] void endRun(int code);

#endif
