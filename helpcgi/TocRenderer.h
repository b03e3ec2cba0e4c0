// TocRenderer: what the table-of-contents builder (TocBuilder.h) needs to
// draw a table of contents: the row list, the render state and the help
// data beside the database being rendered.
//
// The builder decides which rows exist and in which order; the renderer
// keeps the rows and writes them.
#ifndef KOH_HELPCGI_TOCRENDERER_H
#define KOH_HELPCGI_TOCRENDERER_H

#include <cstdint>
#include <memory>

class Node;
class RootNode;

// Row kinds and link kinds of a table-of-contents row.
enum TocRowKind {
    kRowCollapsed = 0,
    kRowExpanded = 1,
    kRowExpandedCurrent = 2,
    kRowDocument = 3,
    kRowCurrentDocument = 4
};
enum TocLinkKind {
    kLinkContent = 0,     // into the content frame
    kLinkNone = 1,        // no link
    kLinkReadme = 2,      // a project's Readme page
    kLinkNoTarget = 3,    // a link without a target frame
    kLinkTop = 4,         // into the whole window
    kLinkRawBefore = 98,  // the target is raw text written before the image
    kLinkRawTitle = 99,   // the target is raw text written as the title's link
};

constexpr uint32_t kNoSkippedEntry = 999999;

class TocRenderer {
public:
    virtual ~TocRenderer() = default;

    // Makes the row list when it does not exist yet.
    virtual void beginRows() = 0;
    // Appends a row (its level is stored as level + levelOffset); the row
    // before it gets the new record id as its anchor (and the component
    // row flag as its component anchor flag).
    virtual void addTocRow(int rowKind, uint32_t recordId, uint32_t parentId, int depth, const char* title,
                           const char* target, int linkKind, int level, bool componentRow) = 0;
    virtual int rowCount() const = 0;
    // Turns row i into a component's row: its row kind and record id become
    // the ones given, its component row flag is set, its target is dropped
    // when asked; the row before it gets the record id as anchor with the
    // component anchor flag set.
    virtual void makeComponentRow(int i, int rowKind, uint32_t recordId, bool dropTarget) = 0;
    // "<table border=0 cellspacing=0 cellpadding=0>"
    virtual void printTableStart() = 0;
    // Writes every row in list order and frees the list.
    virtual void writeRows() = 0;

    // The navigation database of a component (NULL name: the product's);
    // NULL when the request has no language help directory. The caller
    // checks load().
    virtual std::unique_ptr<RootNode> openNavDatabase(const char* name) = 0;
    // Adds the rows of the samples directory listed below entry.
    virtual void listSampleDir(Node* entry, bool readmeShown) = 0;

    int baseLevel = 0;     // B: the lowest entry level that gets rows
    int levelOffset = 0;   // O: added to an entry's level in its row
    int width = 0;         // W: the greatest row depth so far
    int extraColumns = 0;  // X: 1 when Expand writes no template
    uint32_t requestedEntryId = 0;
    uint32_t pendingSiteAnchor = 0;
    uint32_t skippedEntryId = kNoSkippedEntry;
    uint32_t currentComponentId = 0;
    uint32_t requestedComponentId = 0;
    // Depth of nested builder steps (ancestors, sites, component databases);
    // a damaged database cannot make it grow without bound.
    int nesting = 0;
};

#endif
