/*
 * Resets the back-out lists at start-up and turns a failed write into message 80 and exit status
 * 8.
 */
#include "configtool/Backout.h"

#include "helpdata/BackoutLists.h"
#include "helpdata/IOException.h"
#include "helpdata/Messages.h"

void prepareBackout() { resetBackoutLists(); }

int backOutAfterFailedWrite(const IOException& e) {
    errorMessage(80, e.name());
    return 8;
}
