// The instance file of the library: lines name=value read into entries.
//   - lines are read up to a line feed in pieces of at most 1023
//     characters (a longer line is taken as several lines); a last line
//     without a line end is not taken;
//   - lines beginning with "#" and lines without "=" are skipped;
//   - the name is the text before the first "=", the value the rest, both
//     as they stand; names are compared exactly and the last line wins;
//   - a file larger than any real instance file (LineReader.h) is refused:
//     it counts as a file that could not be opened.
#ifndef KOH_HELPCLIENT_INSTANCECONFIG_H
#define KOH_HELPCLIENT_INSTANCECONFIG_H

#include <string>
#include <vector>

struct InstanceEntry {
    std::string name;
    std::string value;
};

class InstanceConfig {
public:
    explicit InstanceConfig(const char* fileName);
    InstanceConfig(const InstanceConfig&) = delete;
    InstanceConfig& operator=(const InstanceConfig&) = delete;

    // The file could be opened (also when it has no entries).
    bool isOpen() const { return open_; }
    // The file was refused for its size.
    bool tooLarge() const { return tooLarge_; }
    // The stored text of a name (valid as long as the configuration), null
    // when absent.
    const char* value(const char* name) const;

private:
    // In the file's order.
    std::vector<InstanceEntry> entries_;
    bool open_ = false;
    bool tooLarge_ = false;
};

#endif
