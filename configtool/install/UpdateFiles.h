// Update files: a component's updates page "updates/updates.htm" links, in
// its first list, files that the component ships under "updates/", each
// link followed by the file's date. An installation unit extracts, for each
// linked name, the file of the component that dates it latest.
#ifndef KOH_CONFIGTOOL_INSTALL_UPDATEFILES_H
#define KOH_CONFIGTOOL_INSTALL_UPDATEFILES_H

#include <cstdint>
#include <vector>

#include "string/RString.h"

class MarkupDocument;

// One row of a unit's table of update files.
struct DatedLink {
    double time = 0;     // seconds since 1970 (local time), 0 for an invalid date
    int component = -1;  // position of the component whose page dates it latest
    RString href;        // the link target as written (quotes removed)
};

// The most rows a unit's table holds; further names are dropped.
constexpr size_t kMaxDatedLinks = 500;

// Adds the links of the page's first list (up to its first ul end tag) to
// the table: a new name gets a row, a name already there (without regard to
// case: such names are one file here) takes this component and this
// spelling when this date is later. Targets that would leave the writable
// directory, or that hold a blank, are skipped. The number of links with a
// usable target.
int collectDatedLinks(std::vector<DatedLink>& table, MarkupDocument& page, int component);

// The date and time of a text such as "1999/05/01 10:30 p.m." as seconds
// since 1970, local time: a word with "/" is year/month/day (two-digit years:
// below 98 in 2000 on, 98 and 99 in 1900), a word with ":" the time, any
// other word holding "p" marks the afternoon; the date is today when none
// is given. 0 for a month or day out of range.
int64_t parseDateTime(const RString& text);

#endif
