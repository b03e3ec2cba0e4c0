// The rows of a table of contents and the renderer that keeps them.
//
// One row is written as (L = the row's level, lowered by 1 when written):
//   "<tr>\n   " + (L - B) x "<td>&nbsp;</td>" + "\n   <td valign=\"top\" colspan=1>"
//   [anchor "<a name=\"id\"></a>"]  [arrow link]  image  ["</a>"]  "</td>"
//   "\n<td valign=\"top\" colspan=N><font size=2>" [<strong>] [first row's own anchor]
//   [document link] title ["</a>"] [</strong>] "</td></tr>\n"
// The component view's rows (CompTocRow) differ in the cell count, the
// anchors ("c" + id for components) and the links (see TocRows.cpp).
#ifndef KOH_HELPCGI_TOCROWS_H
#define KOH_HELPCGI_TOCROWS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpcgi/TocRenderer.h"

struct CgiRun;
class CgiTocRenderer;

class TocRow {
public:
    virtual ~TocRow() = default;
    virtual bool test() { return true; }
    virtual void setComponentAnchor(bool) {}
    virtual void setComponentRow(bool) {}
    virtual void init(TocRowKind rowKind, uint32_t recordId, uint32_t parentId, int depth, const char* title,
                      const char* target, TocLinkKind linkKind, int level, bool componentRow);
    virtual void write(CgiTocRenderer& r, int index);

    bool hasTarget = false;
    std::string target;
    bool hasTitle = false;
    std::string title;
    uint32_t parentId = 0;
    uint32_t recordId = 0;
    uint32_t anchorId = 0;
    TocRowKind rowKind = kRowDocument;
    int depth = 0;
    int rowLevel = 0;
    TocLinkKind linkKind = kLinkContent;

protected:
    // Appends the title cell to line.
    void writeTitleCell(std::string& line, const char* word);
    // The render state when the row is made (set by the renderer before init).
    int levelOffset = 0;
    uint32_t currentComponent = 0;
    friend class CgiTocRenderer;
};

class CompTocRow : public TocRow {
public:
    void setComponentAnchor(bool on) override { componentAnchor = on; }
    void setComponentRow(bool on) override { componentRow = on; }
    void init(TocRowKind rowKind, uint32_t recordId, uint32_t parentId, int depth, const char* title,
              const char* target, TocLinkKind linkKind, int level, bool componentRow) override;
    void write(CgiTocRenderer& r, int index) override;

    int reserved = 0;
    bool componentRow = false;
    bool componentAnchor = false;
    uint32_t componentNumber = 0;
};

class CgiTocRenderer : public TocRenderer {
public:
    enum RowClass { kPlainRows, kComponentRows };

    CgiTocRenderer(CgiRun& run, RowClass rows);
    ~CgiTocRenderer() override;
    CgiTocRenderer(const CgiTocRenderer&) = delete;
    CgiTocRenderer& operator=(const CgiTocRenderer&) = delete;

    void beginRows() override;
    void addTocRow(int rowKind, uint32_t recordId, uint32_t parentId, int depth, const char* title, const char* target,
                   int linkKind, int level, bool componentRow) override;
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    void makeComponentRow(int i, int rowKind, uint32_t recordId, bool dropTarget) override;
    void printTableStart() override;
    void writeRows() override;
    std::unique_ptr<RootNode> openNavDatabase(const char* name) override;
    void listSampleDir(Node* entry, bool readmeShown) override;

    TocRow& row(int i) { return *rows_[static_cast<size_t>(i)]; }
    CgiRun& run() { return run_; }
    // The line a row is built in before it is written.
    std::string& line() { return line_; }
    size_t capacity() const { return blocks_.size() * kBlockRows; }

    // The ExpComp command sets it: links use "ExtractC".
    bool componentView = false;
    // The link command word, fixed when the first component-view row is written.
    std::string linkWord;

private:
    static const size_t kBlockRows = 256;
    // Destroys the rows and frees their blocks.
    void clearRows();

    CgiRun& run_;
    RowClass class_;
    // The row objects live in blocks of kBlockRows, one allocation each,
    // and are made in place as rows are added; rows_ points at them in order.
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    std::vector<TocRow*> rows_;
    std::string line_;
    bool made_ = false;
};

#endif
