// StringList: a growable list of distinct, non-empty owned strings in the
// order of addition. The back-out lists of kohcfg are two of them.
#ifndef KOH_HELPDATA_FILES_STRINGLIST_H
#define KOH_HELPDATA_FILES_STRINGLIST_H

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class StringList {
public:
    explicit StringList(int capacity);
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    int count() const { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    // The string in slot i (the list keeps it), NULL outside 0..capacity-1.
    const char* item(int i) const;
    // Ignores NULL, empty and already stored texts (case matters); grows by
    // 500 slots when full.
    void add(const char* text);
    bool contains(const char* text) const { return text != nullptr && index_.count(text) != 0; }

private:
    int capacity_;
    // The texts in the order of addition; each keeps its place in memory
    // while the list grows, so item() stays valid.
    std::vector<std::unique_ptr<char[]>> items_;
    std::unordered_set<std::string> index_;  // makes the duplicate test constant-time
};

#endif
