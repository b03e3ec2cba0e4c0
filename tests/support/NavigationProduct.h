// Test support for the product navigation build (not part of the library):
// the navigation pages of a product of many components whose merge meets
// every case of the attach operations, the merge as it was done one
// component at a time (each merge loading the product database, editing
// it and writing it whole, its hash chains rebuilt) as the reference the
// in-memory build is held to, and a digest of file bytes to pin them.
#ifndef KOH_TESTS_SUPPORT_NAVIGATIONPRODUCT_H
#define KOH_TESTS_SUPPORT_NAVIGATIONPRODUCT_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/publish/Publication.h"

namespace navproduct {

// FNV-1a, 64 bits, of the bytes, as 16 hex digits.
inline std::string digestOf(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) out += hex[(h >> shift) & 0xF];
    return out;
}

// One list item of a navigation page: its link (none when empty), its text
// (a site prefix included) and its sublist, an ol list when ordered.
struct Item {
    std::string href;
    std::string text;
    std::vector<Item> children;
    bool ordered = false;
};

inline std::string listHtml(const std::vector<Item>& items, bool ordered) {
    std::string out = ordered ? "<ol>\n" : "<ul>\n";
    for (const Item& i : items) {
        out += i.href.empty() ? "<li>" + i.text + "\n" : "<li><a href=\"" + i.href + "\">" + i.text + "</a>\n";
        if (!i.children.empty()) out += listHtml(i.children, i.ordered);
    }
    return out + (ordered ? "</ol>\n" : "</ul>\n");
}

// A page of top-level lists, each a (ordered, items) pair.
inline std::string pageOf(const std::vector<std::pair<bool, std::vector<Item>>>& lists) {
    std::string out = "<html><head><title>nav</title></head><body>\n<h1>Component</h1>\n";
    for (const auto& l : lists) out += listHtml(l.second, l.first);
    return out + "</body></html>\n";
}

inline Item leaf(const std::string& href, const std::string& text) { return Item{href, text, {}, false}; }
inline Item node(const std::string& href, const std::string& text, std::vector<Item> children, bool ordered = false) {
    return Item{href, text, std::move(children), ordered};
}
// An ol list of one site with its entries.
inline std::pair<bool, std::vector<Item>> site(const std::string& prefix, const std::string& href,
                                               const std::string& title, std::vector<Item> entries) {
    return {true, {node(href, prefix + title, std::move(entries))}};
}
inline std::pair<bool, std::vector<Item>> plain(std::vector<Item> items) { return {false, std::move(items)}; }

inline std::string chapter(int c) { return "ch" + std::to_string(c) + "/index.htm"; }
inline std::string section(int c, int s) { return "ch" + std::to_string(c) + "/s" + std::to_string(s) + ".htm"; }

// The navigation pages of a product of n components (n >= 2), the first the
// main component. The main component has 12 chapters of 6 sections of 3
// parts (anchors of the section's page: the same file, other titles), an
// entry without a file and a page linked from several chapters. Each later
// component takes one of eight shapes in turn: an under-site merging with
// equal entries; an after-site beside a top-level entry; before-sites (the
// first top-level entry, a first child, a middle child); a flat list
// without any site (nothing merged); a site not found followed by sites
// found, behind a top-level entry without a site of its own; a site naming
// an entry added earlier by the same component (found only by the next
// one) and an entry added under a before-site; sites spelt with other case
// and backslashes and naming entries of earlier components; a site without
// entries of its own whose following sibling has them, and an entry that
// gives a page of a later chapter an earlier place in tree order.
inline std::vector<std::string> productPages(int n) {
    std::vector<std::string> pages;
    std::vector<Item> chapters;
    for (int c = 0; c < 12; ++c) {
        std::vector<Item> sections;
        for (int s = 0; s < 6; ++s) {
            std::vector<Item> parts;
            for (int p = 0; p < 3; ++p)
                parts.push_back(leaf(section(c, s) + "#p" + std::to_string(p), "Part " + std::to_string(p)));
            sections.push_back(node(section(c, s), "Section " + std::to_string(s), parts));
        }
        if (c % 3 == 0) sections.push_back(leaf("common.htm", "Common"));
        sections.push_back(leaf("", "Notes"));
        chapters.push_back(node(chapter(c), "Chapter " + std::to_string(c), sections));
    }
    pages.push_back(pageOf({plain(chapters)}));

    for (int i = 1; i < n; ++i) {
        std::string k = "k" + std::to_string(i);
        auto own = [&k](int j) { return k + "/a" + std::to_string(j) + ".htm"; };
        int round = i / 8, c = (i / 8) % 12;
        std::vector<std::pair<bool, std::vector<Item>>> lists;
        switch (i % 8) {
        case 0:  // under a section: its parts merge, new entries follow
            lists.push_back(
                site("_Under ", section(c, 5), "Section 5",
                     {node(section(c, 5) + "#p1", "Part 1", {leaf(own(0), "Deep " + k)}), leaf(own(1), "New " + k),
                      leaf(section(c, 5) + "#p2", "Part 2"), leaf("", "Notes " + k)}));
            break;
        case 1:  // after a chapter; an entry equal to the next chapter merges
            lists.push_back(site("_After ", chapter(c), "Chapter",
                                 {node(own(0), "Part book " + k, {leaf(own(1), "Inside " + k)}),
                                  node(chapter(c + 1), "Chapter " + std::to_string(c + 1),
                                       {leaf(own(2), "Added to the next chapter " + k)})}));
            break;
        case 2:  // before the first top-level entry, a first child, a middle child
            lists.push_back(
                site("_Before ", chapter(0), "Start",
                     {leaf(own(0), "Front " + k), node(chapter(0), "Chapter 0", {leaf(own(1), "Merged")})}));
            lists.push_back(site("_Before ", section(c, 0), "Section 0", {leaf(own(2), "First child " + k)}));
            lists.push_back(site("_Before ", section(c, 3), "Section 3",
                                 {leaf(section(c, 2), "Section 2"), leaf(own(3), "Middle " + k)}));
            break;
        case 3: {  // a flat list and no site: nothing is merged
            std::vector<Item> flat;
            for (int j = 0; j < 40; ++j) flat.push_back(leaf(own(j), "Flat " + std::to_string(j)));
            lists.push_back(plain(flat));
            break;
        }
        case 4:  // a top-level entry without a site, a site not found, sites found
            lists.push_back(plain({node(own(0), "No site", {leaf(own(1), "Below")})}));
            lists.push_back({true,
                             {node("missing" + std::to_string(i) + ".htm", "_Under Nowhere", {leaf(own(2), "Lost")}),
                              node(chapter(c), "_Under Chapter", {leaf(own(3), "Found " + k)})}});
            lists.push_back(site("_Under ", "k" + std::to_string(i - 3) + "/a2.htm", "Earlier",
                                 {leaf(own(4), "Under earlier " + k)}));
            break;
        case 5:  // a site naming an entry this component adds: found by the next
            lists.push_back(
                site("_Under ", section(c, 1), "Section 1", {leaf("new" + std::to_string(i) + ".htm", "New")}));
            lists.push_back(site("_Under ", "new" + std::to_string(i) + ".htm", "New", {leaf(own(0), "Too early")}));
            lists.push_back(plain({node(
                own(1), "Holder", {node(section(c, 2), "_Before Deep", {leaf(own(3), "Nested site entry")})}, true)}));
            break;
        case 6:  // other case and backslashes; entries of earlier components
            lists.push_back(
                site("_Under ", "new" + std::to_string(i - 1) + ".htm", "New", {leaf(own(0), "In time " + k)}));
            lists.push_back(site("_After ", "CH" + std::to_string(c) + "\\S2.HTM", "Spelt",
                                 {leaf(own(1), "Spelt " + k), leaf(section(c, 3), "Section 3")}));
            lists.push_back(
                site("_Under ", "k" + std::to_string(i - 5) + "/a1.htm", "Earlier", {leaf(own(2), "Under book " + k)}));
            break;
        case 7:  // a site without entries, its next sibling's; an early alias
            lists.push_back({true,
                             {leaf(section(c, 4), "_Under Empty"),
                              node(section(c, 4), "_Under Holder", {leaf(own(0), "Through sibling " + k)})}});
            lists.push_back(site("_After ", chapter(0), "Alias",
                                 {leaf(section((round + 1) % 12, 5), "Alias of a later page " + k)}));
            break;
        }
        pages.push_back(pageOf(lists));
    }
    return pages;
}

// Writes the pages of productPages(n) into dir and converts each into
// "comp<i>.toc" there, numbered i + 1; the databases' paths in order.
inline std::vector<std::string> importProduct(Publication& run, const std::string& dir, int n) {
    std::vector<std::string> tocs;
    std::vector<std::string> pages = productPages(n);
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string page = dir + "/comp" + std::to_string(i) + ".htm";
        std::ofstream(page, std::ios::binary) << pages[i];
        tocs.push_back(dir + "/comp" + std::to_string(i) + ".toc");
        importNavHtmFile(run, page.c_str(), tocs.back().c_str(), static_cast<int>(i) + 1);
    }
    return tocs;
}

// What the product of 40 components is when merged one component at a
// time (pinned from the merge as it was before the in-memory build).
constexpr size_t kProductSize = 27540;
constexpr const char* kProductDigest = "1e918083f502779c";

// The messages of merging the product of n components: the site not found
// of the fifth component of each round of eight twice (placed from the top-
// level entry before it and from its own), the site of the sixth that names
// an entry the same component adds.
inline std::string productMessages(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        if (i % 8 == 4)
            for (int twice = 0; twice < 2; ++twice)
                out += "Failed to find attachment site for missing" + k + ".htm (Nowhere).\n";
        if (i % 8 == 5) out += "Failed to find attachment site for new" + k + ".htm (New).\n";
    }
    return out;
}

// The merge of one component's database into the product's as a run did it
// before the in-memory build: the product loaded whole, a copy of the
// component when it has no entries, each top-level node of the component
// placing its first site found, the product written whole with its chains
// rebuilt.
inline void stepwiseMerge(Publication& run, const std::string& targetPath, const std::string& sourcePath) {
    auto target = std::make_unique<MemoryRootNode>(run, targetPath.c_str(), &kNavigationLayout, RootNode::kUpdate);
    if (target->openFailed()) throw IOException(targetPath.c_str());
    if (target->firstChildId == 0) {
        target.reset();
        run.copy(sourcePath.c_str(), targetPath.c_str());
        return;
    }
    NodeDatabase source(run, sourcePath.c_str(), &kNavigationLayout, RootNode::kRead);
    WalkBudget budget(&source);
    auto isSite = [](const Node* n) { return n->type >= kSiteBefore && n->type <= kSiteUnder; };
    // from->firstSite(skip), held by the caller (a copy when it is from itself).
    auto firstSiteOf = [](Node* from, Node* skip) { return from->firstSite(skip).own(); };
    std::unique_ptr<Node> top(source.firstChildId ? loadNode(source.firstChildId, &source) : nullptr);
    while (top && budget.step()) {
        std::unique_ptr<Node> later;  // a site after top
        Node* site = isSite(top.get()) ? top.get() : (later = firstSiteOf(top.get(), nullptr)).get();
        while (site) {
            if (std::unique_ptr<Node> found{target->findByFile(site->getFile(), -1)}) {
                found->attachSite(site);
                break;
            }
            run.messages().error(kMsgNoAttachmentSite, site->getFile() ? site->getFile() : "",
                                 site->getTitle() ? site->getTitle() : "");
            later = firstSiteOf(site, site);
            site = later.get();
        }
        uint32_t next = top->nextId;
        top = next ? loadNode(next, &source) : nullptr;
    }
    target->close();
    source.close();
}

// The product database built one component at a time: the first
// component's database copied, every later one merged.
inline void stepwiseBuild(Publication& run, const std::string& productPath,
                          const std::vector<std::string>& componentPaths) {
    for (size_t i = 0; i < componentPaths.size(); ++i) {
        if (i == 0) run.copy(componentPaths[i].c_str(), productPath.c_str());
        else stepwiseMerge(run, productPath, componentPaths[i]);
    }
}

}  // namespace navproduct

#endif
