#include "helpclient/NoThrow.h"

void logCaught(HelpLog& log, const KOHError* code) noexcept {
    try {
        log.write(code ? RString("Error ") + RString(codeOf(*code)) + " caught" : RString("Unidentified exception caught"));
    } catch (...) {
    }
}
