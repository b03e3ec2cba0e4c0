/*
 * Keeps private copies of distinct strings in an array in order of addition, with a hash set
 * beside it that decides whether a text is new.
 */
#include "helpdata/StringList.h"

#include <cstring>

StringList::StringList(int capacity)
    : count_(0), capacity_(capacity < 0 ? 0 : capacity), items_(new char*[capacity_ ? capacity_ : 1]()) {}

StringList::~StringList() {
    for (int i = 0; i < count_; ++i) delete[] items_[i];
    delete[] items_;
}

const char* StringList::item(int i) const {
    if (i < 0 || i >= capacity_) return nullptr;
    return items_[i];
}

void StringList::add(const char* text) {
    if (!text || !*text) return;
    // The insert both tests and records the text, so each stored text is in index_ and in items_.
    if (!index_.insert(text).second) return;
    if (count_ == capacity_) {
        int grown = capacity_ + 500;
        char** fresh = new char*[grown]();
        for (int i = 0; i < count_; ++i) fresh[i] = items_[i];
        delete[] items_;
        items_ = fresh;
        capacity_ = grown;
    }
    size_t n = std::strlen(text) + 1;
    items_[count_] = new char[n];
    std::memcpy(items_[count_], text, n);
    ++count_;
}
