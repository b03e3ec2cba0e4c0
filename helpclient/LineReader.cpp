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
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (!piece(line, true)) return LineRead::kEnd;
                line.clear();
                continue;
            }
            line += buf[i];
            if (line.size() == longest) {
                if (!piece(line, true)) return LineRead::kEnd;
                line.clear();
            }
        }
    }
    if (file.failed()) return LineRead::kFailed;
    if (!line.empty() && !piece(line, false)) return LineRead::kEnd;
    return LineRead::kEnd;
}
