#include "helpclient/LineReader.h"

#include "platform/file.h"

LineRead readLines(platform::File& file, size_t bufferSize, const LinePiece& piece) {
    const size_t longest = bufferSize - 1;
    std::string line;
    size_t total = 0;
    char buf[4096];
    size_t n;
    while ((n = file.read(buf, sizeof buf)) > 0) {
        total += n;
        if (total > kMaxTextFileBytes) return LineRead::kTooLarge;
        // The chunk in runs up to a line feed or a full buffer.
        size_t i = 0;
        while (i < n) {
            size_t room = longest - line.size();
            size_t run = 0;
            while (run < room && i + run < n && buf[i + run] != '\n') ++run;
            line.append(buf + i, run);
            i += run;
            // A full buffer ends the piece before its line feed, which
            // then ends a piece of its own (an empty one).
            bool full = line.size() == longest;
            bool lineFeed = !full && i < n && buf[i] == '\n';
            if (lineFeed) ++i;
            if (lineFeed || full) {
                if (!piece(line, true)) return LineRead::kEnd;
                line.clear();
            }
        }
    }
    if (file.failed()) return LineRead::kFailed;
    if (!line.empty() && !piece(line, false)) return LineRead::kEnd;
    return LineRead::kEnd;
}
