// The exception of a write that came up short, or of a copy that failed.
// The writer has already closed (and, where it created it, deleted) the file.
#ifndef KOH_HELPDATA_FILES_IOEXCEPTION_H
#define KOH_HELPDATA_FILES_IOEXCEPTION_H

#include <string>

class IOException {
public:
    explicit IOException(const char* fileName) : hasName_(fileName != nullptr), name_(fileName ? fileName : "") {}
    virtual ~IOException() = default;
    // The file's name, or NULL when none was at hand.
    const char* name() const { return hasName_ ? name_.c_str() : nullptr; }

private:
    bool hasName_;
    std::string name_;
};

#endif
