/*
 * Writes the log line for a caught exception; a null error stands for one of an unknown type.
 */
#include "helpclient/NoThrow.h"

#include <cstdio>

void logCaught(HelpLog& log, const KOHException* error) noexcept {
    if (!error) {
        log.write("Unidentified exception caught");
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "Error %d caught", error->code());
    log.write(text);
}

void logOutOfMemory(HelpLog& log) noexcept { log.write("Out of memory caught"); }
