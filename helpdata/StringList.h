// StringList: a growable list of distinct, non-empty owned strings in the
// order of addition. The back-out lists of kohcfg are two of them.
#ifndef KOH_HELPDATA_STRINGLIST_H
#define KOH_HELPDATA_STRINGLIST_H

#include <string>
#include <unordered_set>

class StringList {
public:
    explicit StringList(int capacity);
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // The string in slot i (the list keeps it), NULL outside 0..capacity-1.
    const char* item(int i) const;
    // Ignores NULL, empty and already stored texts (case matters); grows by
    // 500 slots when full.
    void add(const char* text);
    bool contains(const char* text) const { return text && index_.count(text) != 0; }

private:
    int count_;
    int capacity_;
    char** items_;
    std::unordered_set<std::string> index_;  // makes the duplicate test constant-time
};

#endif
