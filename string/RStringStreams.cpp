// An RString read from and written to a stream. In a file of their own: a
// program that uses no stream with an RString links no stream code (and
// starts without setting up the stream library's locales).
#include <istream>
#include <ostream>

#include "string/RString.h"

// NOLINTBEGIN(cppcoreguidelines-owning-memory)

RString RString::readLine(std::istream& in, char delimiter) {
    RString result(nullptr, 128);
    char c;
    if (!in.get(c)) return result;
    while (c != delimiter) {
        if (result.length_ + 1 >= result.capacity_) result.grow(result.capacity_ + 128);
        result.buffer_[result.length_++] = c;
        result.buffer_[result.length_] = '\0';
        if (!in.get(c)) break;
    }
    return result;
}

// NOLINTEND(cppcoreguidelines-owning-memory)

std::ostream& operator<<(std::ostream& out, const RString& s) {
    if (s.length() != 0) out << s.text();
    return out;
}
