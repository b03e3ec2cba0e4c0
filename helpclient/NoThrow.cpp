#include "helpclient/NoThrow.h"

void logCaught(HelpLog& log, const int* code) noexcept {
    try {
        log.write(code ? RString("Error ") + RString(*code) + " caught" : RString("Unidentified exception caught"));
    } catch (...) {
    }
}
