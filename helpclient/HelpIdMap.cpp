// Help-id map files: lines "id url" (numeric, "%lu %s") or "alphaid url"
// ("%s %s"), read in pieces of at most 2047 characters.
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/NoThrow.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace {

constexpr size_t kLineBuffer = 2048;
// The help id of "no help for this item" (still looked up).
constexpr uint32_t kNoHelpId = 0xFFFF;

// The file's lines as fgets reads them into the buffer.
std::vector<std::string> readPieces(platform::File& file, bool& failed) {
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = file.read(buf, sizeof buf)) > 0) text.append(buf, n);
    failed = file.failed();
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t len = (lf == std::string::npos ? text.size() : lf + 1) - pos;
        if (len > kLineBuffer - 1) len = kLineBuffer - 1;
        pieces.push_back(text.substr(pos, len));
        pos += len;
    }
    return pieces;
}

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
        else if (static_cast<uint32_t>(id) == kNoHelpId) writeLog("...no help found for this item");
        else writeLog(RString("...help requested for ") + RString(id));
        return loadUrlFromHelp(type, library, id, alphaId, window, reserved);
    });
}

int IHtmlHelpStatics::loadUrlFromHelp(unsigned short type, const char* library, unsigned long id, const char* alphaId,
                                      IHTMLHelpWindow*, unsigned long) {
    FunctionTrace trace(log,
        "IHtmlHelpStatics::loadUrlFromHelp(unsigned short,const char*,unsigned long,const char*,IHTMLHelpWindow*,"
        "unsigned long)");
    if (!library) return 0;
    std::unique_ptr<platform::File> file = platform::File::open(library, "r");
    if (!file) {
        writeLog(RString("Can't open ") + library);
        return 0;
    }
    bool alphabetic = type == kOpenAlphaId;
    bool failed = false;
    std::vector<std::string> pieces = readPieces(*file, failed);
    file.reset();
    bool formatProblem = false, found = false;
    int result = 0;
    for (const std::string& piece : pieces) {
        char first[kLineBuffer], url[kLineBuffer];
        if (alphabetic) {
            if (std::sscanf(piece.c_str(), "%2047s %2047s", first, url) != 2) {
                formatProblem = true;
                continue;
            }
            if (alphaId && platform::equalsIgnoringAsciiCase(first, alphaId)) {
                found = true;
                result = loadUrlChoose(url, TRUE);
                break;
            }
        } else {
            unsigned long number = 0;
            if (std::sscanf(piece.c_str(), "%lu %2047s", &number, url) != 2) {
                formatProblem = true;
                continue;
            }
            if (helpIdOf(piece.c_str()) == static_cast<uint32_t>(id)) {
                found = true;
                result = type == kFindHelpId ? 1 : loadUrlChoose(url, TRUE);
                break;
            }
        }
    }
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
