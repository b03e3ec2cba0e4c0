/*
 * Keeps distinct strings in their order of addition: index_ decides whether a text is new, and
 * items_ owns the copy that item() hands out. An accepted text enters both.
 */
#include "helpdata/files/StringList.h"

#include <cstring>

namespace {

constexpr int kGrowthSlots = 500;

}  // namespace

StringList::StringList(int capacity) : capacity_(capacity < 0 ? 0 : capacity) {
    items_.reserve(static_cast<size_t>(capacity_));
}

StringList::~StringList() = default;

const char* StringList::item(int i) const {
    if (i < 0 || i >= capacity_ || i >= count()) return nullptr;
    return items_[static_cast<size_t>(i)].get();
}

void StringList::add(const char* text) {
    if (!text || !*text) return;
    if (!index_.insert(text).second) return;
    // capacity_ counts slots apart from the vector's own storage: a list made with 0 slots reports
    // 500 after its first add.
    if (count() == capacity_) capacity_ += kGrowthSlots;
    size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    items_.push_back(std::move(copy));
}
