// Help-id map files: lines "id url" (numeric, "%lu %s") or "alphaid url"
// ("%s %s"), read in pieces of at most 2047 characters.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/LineReader.h"
#include "helpclient/NoThrow.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace {

constexpr size_t kLineBuffer = 2048;
// The help id of "no help for this item" (still looked up).
constexpr unsigned long kNoHelpId = 0xFFFF;
// Help ids have 32 bits: a wider id is no help id and matches no line.
constexpr unsigned long kLargestHelpId = UINT32_MAX;

// The help id of a line scanned with "%lu", with the 32-bit meaning of
// unsigned long: a number beyond 32 bits saturates at 4294967295, as the
// conversion does there; a minus sign negates in 32 bits.
uint32_t helpIdOf(const char* line) {
    const char* p = line;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

}  // namespace

int IHtmlHelpStatics::callODX(unsigned short type, unsigned long id, char* library, char* alphaId,
                              IHTMLHelpWindow* window, unsigned long reserved) {
    return noThrow(log, 0, [&] {
        FunctionTrace trace(
            log, "IHtmlHelpStatics::callODX(unsigned short,unsigned long,char*,char*,IHTMLHelpWindow*,unsigned long)");
        if (type == kOpenAlphaId) writeLog(RString("...help requested for alpha id ") + (alphaId ? alphaId : ""));
        else if (id == kNoHelpId) writeLog("...no help found for this item");
        else writeLog(RString("...help requested for ") + RString(id));
        return loadUrlFromHelp(type, library, id, alphaId, window, reserved);
    });
}

int IHtmlHelpStatics::loadUrlFromHelp(unsigned short type, const char* library, unsigned long id, const char* alphaId,
                                      IHTMLHelpWindow*, unsigned long) {
    FunctionTrace trace(
        log,
        "IHtmlHelpStatics::loadUrlFromHelp(unsigned short,const char*,unsigned long,const char*,IHTMLHelpWindow*,"
        "unsigned long)");
    if (!library) return 0;
    std::unique_ptr<platform::File> file = platform::File::open(library, "r");
    if (!file) {
        writeLog(RString("Can't open ") + library);
        return 0;
    }
    bool alphabetic = type == kOpenAlphaId;
    bool formatProblem = false, found = false;
    std::string url;
    LineRead read = readLines(*file, kLineBuffer, [&](const std::string& piece, bool) {
        char first[kLineBuffer], word[kLineBuffer];
        if (alphabetic) {
            if (std::sscanf(piece.c_str(), "%2047s %2047s", first, word) != 2) {
                formatProblem = true;
                return true;
            }
            found = (alphaId != nullptr) && platform::equalsIgnoringAsciiCase(first, alphaId);
        } else {
            unsigned long number = 0;
            if (std::sscanf(piece.c_str(), "%lu %2047s", &number, word) != 2) {
                formatProblem = true;
                return true;
            }
            found = id <= kLargestHelpId && helpIdOf(piece.c_str()) == id;
        }
        if (found) url = word;
        return !found;
    });
    file.reset();
    if (read == LineRead::kTooLarge) {
        writeLog(RString("Can't read ") + library + ": larger than any help-id map");
        return 0;
    }
    bool failed = read == LineRead::kFailed;
    int result = 0;
    if (found) result = type == kFindHelpId ? 1 : loadUrlChoose(url.c_str(), TRUE);
    if (!found) writeLog(failed ? "Error in stream" : "End of file");
    if (formatProblem) {
        writeLog(alphabetic ? "Problem in reading file line format of %s %s"
                            : "Problem in reading file line format of %lu %s");
        writeLog(RString("(WARNING) One or More lines in ") + library + " are not in proper format");
    }
    if (!found) {
        if (alphabetic) writeLog(RString("Unable to locate ALPHAID ") + (alphaId ? alphaId : "") + " in " + library);
        else writeLog(RString("Unable to locate HELPID ") + RString(id) + " in " + library);
    }
    return result;
}
