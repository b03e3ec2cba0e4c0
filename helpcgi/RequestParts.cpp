/*
 * Cuts request text into query and parts, reads its number and fills the run with the results.
 * setRequestParts ends by resolving the request, so the run's words must be in place by then.
 */
#include "helpcgi/RequestParts.h"

#include <climits>
#include <memory>

#include "helpcgi/CgiRun.h"
#include "helpcgi/HelpRequest.h"

RequestText cutRequestText(const std::string& text) {
    RequestText r;
    // The fragment goes first, so a "?" behind "#" starts no query.
    r.text = text.substr(0, text.find('#'));
    size_t q = r.text.find('?');
    if (q != std::string::npos) {
        r.hasQuery = true;
        r.query = r.text.substr(q + 1);
        r.text.erase(q);
    }
    return r;
}

std::vector<std::string> splitRequest(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    // The first character is skipped unseen, as the leading separator. "/a//b" gives "a", "" and
    // "b", while "/a/" gives just "a".
    size_t at = 1;
    while (parts.size() < kSeparatedParts) {
        size_t end = text.find_first_of("/\\", at);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // The rest stays one part with its separators, so a path may hold slashes.
    if (at < text.size()) parts.push_back(text.substr(at));
    return parts;
}

size_t slashesAfterPart(const std::string& text, int part) {
    size_t at = 1;
    for (int i = 0; i < part; ++i) {
        size_t end = text.find_first_of("/\\", at);
        if (end == std::string::npos) return 0;
        at = end + 1;
    }
    size_t n = 0;
    for (size_t i = at; i < text.size(); ++i) {
        // A backslash ends a part but is not counted: "/a/b/c" after part 1 gives 1.
        if (text[i] == '/') ++n;
    }
    return n;
}

std::string joinParts(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '/';
        s += parts[i];
    }
    return s;
}

int requestNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Holding v at 2147483648 prevents overflow on long input and still lets its negative
        // equal INT_MIN.
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// count is the index of the last part, not their number; parts needs at least four entries and one
// at count.
void setRequestParts(CgiRun& run, const std::vector<std::string>& parts, int count) {
    run.languageWord = parts[0];
    run.productName = parts[1];
    run.commandWord = parts[2];
    run.numberText = parts[3];
    run.number = requestNumber(parts[3].c_str());
    // Six parts: the fifth names the component.
    bool hasComponent = static_cast<size_t>(count) + 1 > kSeparatedParts;
    run.componentName = hasComponent ? parts[4] : "main";
    run.path = parts[static_cast<size_t>(count)];
    run.request = HelpRequestPtr(std::make_unique<HelpRequest>().release());
    run.request->productName = run.productName;
    run.request->componentName = run.componentName;
    resolveRequest(run, *run.request);
}
