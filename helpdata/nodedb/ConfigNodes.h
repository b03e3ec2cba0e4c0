// The entries of "kohelp.cfg", a node database in the configuration layout.
//
// Shape of the tree: one product entry per product at level 1; below a
// product without languages (128) its component entries (192) and at most
// one samples directory entry; below an NLS-enabled product (129) its
// language entries (209) and at most one samples directory entry; below a
// language entry its component entries (193).
//
// What the strings hold:
//   entry       file string     title            aux string            extra 0              extra 1
//   product     product name    product title    writable directory    update files (128)   read-only directory
//   language    language code   language title   writable base dir     update files         read-only base dir
//   component   component name  component title  archive directory     search index name    -
//   samples     "sampdir"       "Samples Directory"  samples directory -                    -
// A component's archive is aux + "\\" + name + ".zip" (192), or aux + "\\" +
// language code + "\\" + name + ".zip" (193). Its component number is its
// 1-based position among its product's or language's components.
#ifndef KOH_HELPDATA_NODEDB_CONFIGNODES_H
#define KOH_HELPDATA_NODEDB_CONFIGNODES_H

#include <memory>

#include "helpdata/nodedb/Node.h"

// The file string of the samples directory entry.
constexpr const char kSamplesEntryName[] = "sampdir";
constexpr const char kSamplesEntryTitle[] = "Samples Directory";

class ProductNode : public Node {
public:
    ProductNode(uint32_t recordId, RootNode* database);
    // A new entry: type 129 when NLS-enabled, else 128.
    ProductNode(RootNode* database, const char* file, const char* title, const char* aux, bool nlsEnabled);
    // The record's fields and its file, title and aux strings; no extra
    // strings, book id 0, changed flags 0.
    ProductNode(const ProductNode& other);

    bool stringsChanged() override;  // the entry's own changed flag
    const char* getTitle() override;
    void setFirstChild(uint32_t id) override;

    // Set by callers that changed the entry's strings, so that the rewrite
    // moves the record when it grew.
    bool ownChanged = false;
};

class LanguageNode : public Node {
public:
    LanguageNode(uint32_t recordId, RootNode* database);
    // A new entry (type 209); readOnlyDir goes into extra string 1 (absent for NULL).
    LanguageNode(RootNode* database, const char* file, const char* title, const char* aux, const char* readOnlyDir);

    bool stringsChanged() override;  // Node's changed flag
    const char* getTitle() override;
    void setFirstChild(uint32_t id) override;

    // The parent loaded as a product entry; NULL when there is none.
    std::unique_ptr<ProductNode> getProduct();
};

class ComponentNode : public Node {
public:
    ComponentNode(uint32_t recordId, RootNode* database);
    // A new entry: type 193 under a language, else 192.
    ComponentNode(RootNode* database, const char* file, const char* title, const char* aux, bool underLanguage);

    bool stringsChanged() override;  // Node's changed flag
    const char* getTitle() override;
    void setFirstChild(uint32_t id) override;

    // The product above (through the language entry for type 193); NULL
    // when it does not load.
    std::unique_ptr<ProductNode> getProduct();
};

#endif
