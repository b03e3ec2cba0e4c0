// The navigation frames: Expand (a product's table of contents in
// "control/prodview.htm"), ExpComp (the component view in
// "control/compview.htm") and Synch (a frameset opened at a page).
//
// A page template is split at its first "<!--nav-->": the head is the text
// before it; the tail starts one character after the marker. Without the
// marker the template is not used.
#ifndef KOH_HELPCGI_NAVFRAMES_H
#define KOH_HELPCGI_NAVFRAMES_H

#include <cstddef>
#include <string>

#include "helpdata/nodedb/Node.h"

class RootNode;

struct PageTemplate {
    bool used = false;
    std::string head;
    std::string tail;
};

PageTemplate splitTemplate(const char* text, size_t length);
// The offset of the first occurrence of search or of its upper-case form,
// whichever comes first, at or after from; npos for none.
size_t findInPage(const std::string& text, const char* search, size_t from = 0);
// The entry an Expand request names by title: NULL for a NULL or empty
// title; db itself (borrowed) for "Root"; else the first top-level entry
// whose title equals title exactly.
NodeRef findChildByTitle(RootNode& db, const char* title);

#endif
