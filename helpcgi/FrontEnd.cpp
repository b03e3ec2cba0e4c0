#include "helpcgi/FrontEnd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "helpcgi/CgiRun.h"
#include "helpcgi/ErrorPage.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/RequestParts.h"
#include "helpcgi/Response.h"
#include "helpdata/edit/EditBuffer.h"

namespace {

// The program's version, as the Version command prints it.
const int kVersion[] = {1, 2, 2, 1};

// One letter test of a command word: the character at a position is one of
// the letters (or, negated, none of them).
struct LetterTest {
    int position;
    const char* letters;
    bool negated;
};

struct CommandDef {
    CommandRow row;
    LetterTest tests[3];
    int testCount;
};

// The commands, by the letters tested (other letters are not looked at).
const CommandDef kCommands[] = {
    {{"Check", handleCheck, true}, {{0, "C", false}}, 1},
    {{"Extract", handleExtract}, {{0, "Ee", false}, {2, "t", false}}, 2},
    {{"Expand", handleExpand}, {{0, "Ee", false}, {2, "p", false}, {3, "a", false}}, 3},
    {{"ExpComp", handleExpComp}, {{0, "Ee", false}, {2, "p", false}, {3, "C", false}}, 3},
    {{"P", handleZipPaths, true}, {{0, "P", false}}, 1},
    {{"Readme", handleReadme}, {{0, "Rr", false}}, 1},
    {{"Synch", handleSynch}, {{0, "Ss", false}}, 1},
    {{"Version", handleVersion}, {{0, "Vv", false}, {1, "e", false}}, 2},
    {{"View", handleView}, {{0, "Vv", false}, {1, "e", true}}, 2},
};

bool passes(const std::string& word, const LetterTest& t) {
    char c = static_cast<size_t>(t.position) < word.size() ? word[static_cast<size_t>(t.position)] : '\0';
    bool in = c != '\0' && std::strchr(t.letters, c) != nullptr;
    return in != t.negated;
}

}  // namespace

const CommandRow* findCommandRow(const char* word) {
    std::string w = word ? word : "";
    for (const CommandDef& c : kCommands) {
        bool all = true;
        for (int i = 0; i < c.testCount && all; ++i) all = passes(w, c.tests[i]);
        if (all) return &c.row;
    }
    return nullptr;
}

CgiExitStatus handleVersion(CgiRun& run) {
    for (const char* name : {"HTTP_REFERER", "DOCUMENT_NAME", "DOCUMENT_ROOT", "DOCUMENT_URI"}) {
        if (cgiVariable(run, name)) {
            printContentType("text/plain");
            break;
        }
    }
    respondf("kohwebx.exe: %d.%d.%d.%d\n", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
    return kCgiExitOk;
}

CgiExitStatus handleZipPaths(CgiRun& run) {
    computeZipPaths(run);
    return kExitFrames;
}

CgiExitStatus dispatchRequest(CgiRun& run, int argc, char** argv) {
    // Standard output is binary here: nothing to reopen.
    if (argc > 1 && std::strcmp(argv[1], "Version") == 0) return handleVersion(run);
    const char* pathInfo = cgiVariable(run, "PATH_INFO");
    std::string text;
    if (pathInfo) {
        text = pathInfo;
    } else if (argc <= 1) {
        return showError(run, kMsgBlankRequest);
    } else {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) text += ' ';
            text += argv[i];
        }
    }
    run.requestText = text;
    // The request buffer holds 255 characters; a longer request is refused
    // rather than cut into the name of another file.
    if (text.size() > kMaxRequestText) return showError(run, kMsgUnrecognizedRequest, text);
    RequestText cut = cutRequestText(text);
    run.requestPathText = cut.text;
    if (cut.hasQuery) {
        // The query the program builds from its request is held to its buffer.
        if (std::strlen("QUERY_STRING=") + cut.query.size() > kMaxQueryText)
            return showError(run, kMsgUnrecognizedRequest, text);
        run.requestQuery = cut.query;
    } else if (const char* q = cgiVariable(run, "QUERY_STRING")) {
        // One the web server set is read where it lies, up to a generous bound.
        if (std::strlen(q) > kMaxServerQueryText)
            return showError(run, kMsgQueryTooLong, std::to_string(kMaxServerQueryText));
    }
    std::vector<std::string> parts = splitRequest(cut.text);
    if (parts.size() < kMinRequestParts) return showError(run, kMsgUnrecognizedRequest, joinParts(parts));
    setRequestParts(run, parts, static_cast<int>(parts.size()) - 1);
    const CommandRow* row = findCommandRow(run.commandWord.c_str());
    if (!row) return showError(run, kMsgUnrecognizedRequest, run.commandWord);
    CgiExitStatus status = row->handler(run);
    // A page made of what could be read is no answer when the rest could not.
    if (!response().answered() && run.files.failed() && !row->answersByStatus) return showHelpDataFailure(run);
    return status;
}

// Two edits at one place: the help data's page or frameset is not in a
// form the edits can handle.
CgiExitStatus answerInsertionError(const InsertionError& error) {
    std::fflush(stdout);
    setResponseStatus(ResponseStatus::kHelpDataFailure);
    printContentType(nullptr);
    flushResponse();
    printInsertionErrorPage(error.newText().c_str(), error.recordedText().c_str());
    if (std::ferror(stdout)) response().markIncomplete();
    return kExitInsertionError;
}

int kohwebxMain(int argc, char** argv, char**) {
    int status;
    try {
        status = dispatchRequest(cgiRun(), argc, argv);
    } catch (const InsertionError& error) {
        status = answerInsertionError(error);
    }
    // Output that could not be written, or a response cut short, is no
    // success of any kind.
    if (!response().finish()) status = kExitIncompleteResponse;
    return status;
}
