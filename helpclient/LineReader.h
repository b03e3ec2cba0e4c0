// The library's text files (the instance file, help-id maps) read line by
// line as fgets reads them into a buffer of a fixed size: each piece is the
// rest of a line up to its line feed, or the next bufferSize - 1
// characters of a longer line. Reading is bounded: a file that runs past
// kMaxTextFileBytes (beyond any real instance or map file; /dev/zero never
// ends) is refused, whatever was read of it.
#ifndef KOH_HELPCLIENT_LINEREADER_H
#define KOH_HELPCLIENT_LINEREADER_H

#include <cstddef>
#include <functional>
#include <string>

namespace platform {
class File;
}

constexpr size_t kMaxTextFileBytes = 4u << 20;

enum class LineRead {
    kEnd,       // the file's end was reached (or the callback stopped)
    kFailed,    // a read failed
    kTooLarge,  // the file runs past kMaxTextFileBytes
};

// One piece: its text without the line feed, and whether the read that
// took it stopped at a line feed or a full buffer (false: at the file's
// end, which a stream in text mode reports as the read's failure).
// Returning false stops the reading.
using LinePiece = std::function<bool(const std::string& text, bool complete)>;

LineRead readLines(platform::File& file, size_t bufferSize, const LinePiece& piece);

#endif
