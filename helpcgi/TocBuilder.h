// The table-of-contents builder: which rows a table of contents has around
// one entry of a navigation database or of "kohelp.cfg" (the component
// view), handed to a TocRenderer that keeps and writes them.
#ifndef KOH_HELPCGI_TOCBUILDER_H
#define KOH_HELPCGI_TOCBUILDER_H

class Node;
class TocRenderer;

// Every row around entry, the table start, and (unless printLater) the rows
// written.
void renderToc(TocRenderer& r, Node& entry, bool printLater);
// The row of entry alone, collapsed or expanded.
void addCollapsedRow(TocRenderer& r, Node& entry);
void addExpandedRow(TocRenderer& r, Node& entry);

#endif
