// Fuzz target: the journal reader, and the roll-back of a journal found
// beside "kohelp.cfg".
//
// Input: byte 0 bit 0 chooses the form of the rest.
// - Clear: the rest is the journal's bytes. The reading has the header
//   exactly when the text begins with it, counts no more bytes unread than
//   there are, and every record it reads encodes to a line that reads back
//   as the same record.
// - Set: the rest describes records (a kind byte, then for each field a
//   length byte and that many bytes), whose paths are made absolute below a
//   sandbox folder (the fields may climb out with "..", name links, or be
//   the names of copies the run keeps); they are encoded as a journal.
// Either journal is then rolled back in the sandbox, which holds files,
// kept copies and links to a folder outside it: nothing outside may
// change, and the journal is gone afterwards.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "helpdata/publish/Journal.h"
#include "helpdata/publish/Publication.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/TestRun.h"

namespace {

using fuzzsupport::readFile;
using fuzzsupport::scratchPath;
using fuzzsupport::writeFile;

const char kHeader[] = "KOHJNL 1\n";

bool sameRecord(const JournalRecord& a, const JournalRecord& b) {
    return a.kind == b.kind && a.path == b.path && a.second == b.second;
}

void checkReading(const std::string& text) {
    JournalReading r = readJournalText(text);
    bool header = text.compare(0, sizeof kHeader - 1, kHeader) == 0;
    FUZZ_CHECK(r.header == header);
    FUZZ_CHECK(r.unreadBytes <= text.size());
    if (!header) FUZZ_CHECK(r.records.empty() && r.unreadBytes == text.size());
    FUZZ_CHECK(r.damaged() == (!header || r.unreadBytes != 0));
    std::string again = kHeader;
    for (const JournalRecord& record : r.records) again += encodeJournalRecord(record);
    JournalReading back = readJournalText(again);
    FUZZ_CHECK(back.header && back.unreadBytes == 0 && back.records.size() == r.records.size());
    for (size_t i = 0; i < r.records.size(); ++i) FUZZ_CHECK(sameRecord(back.records[i], r.records[i]));
}

// The journal that the record description in data..end stands for.
std::string describedJournal(const uint8_t* data, const uint8_t* end, const std::string& root) {
    std::string text = kHeader;
    auto field = [&](std::string& out) {
        if (data >= end) return;
        size_t n = *data++;
        while (n-- > 0 && data < end) out += static_cast<char>(*data++);
    };
    while (data < end) {
        uint8_t kind = *data++;
        JournalRecord record{static_cast<JournalRecord::Kind>(kind % 8), std::string(), std::string()};
        std::string first, second;
        field(first);
        field(second);
        record.path = record.kind == JournalRecord::kBegin ? first : root + "/" + first;
        // A copy's name as the run makes it, or any name.
        if (kind & 0x80) second = first + ".kohbak" + "a1b2c3";
        record.second = root + "/" + second;
        text += encodeJournalRecord(record);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = scratchPath("help");
    const std::string outside = scratchPath("outside");
    static const bool made = [&] {
        FUZZ_CHECK(platform::makeDirectory(outside.c_str()));
        writeFile(outside + "/sentinel", "outside");
        return true;
    }();
    (void)made;
    // The sandbox: files, copies kept of them, and links leading out.
    platform::removeTree(root.c_str());
    FUZZ_CHECK(platform::makeDirectory(root.c_str()) && platform::makeDirectory((root + "/sub").c_str()));
    writeFile(root + "/a.htm", "a");
    writeFile(root + "/a.htm.kohbaka1b2c3", "old a");
    writeFile(root + "/sub/b.htm", "b");
    writeFile(root + "/kohelp.cfg", "cfg");
    FUZZ_CHECK(symlink(outside.c_str(), (root + "/out").c_str()) == 0);
    FUZZ_CHECK(symlink((outside + "/sentinel").c_str(), (root + "/sub/s.htm").c_str()) == 0);

    std::string text;
    if (size > 0 && (data[0] & 1)) {
        text = describedJournal(data + 1, data + size, root);
    } else if (size > 0) {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    checkReading(text);

    const std::string journal = root + "/" + kJournalName;
    writeFile(journal, text);
    TestRun run;
    fuzzsupport::quietMessages(run.messages);
    run.publication.recover((root + "/kohelp.cfg").c_str());
    FUZZ_CHECK(!platform::fileExists(journal.c_str()));
    FUZZ_CHECK(readFile(outside + "/sentinel") == "outside");
    platform::DirReader reader;
    FUZZ_CHECK(reader.open(outside.c_str()));
    platform::DirItem item;
    int entries = 0;
    while (reader.next(item))
        if (item.name != "." && item.name != "..") ++entries;
    FUZZ_CHECK(entries == 1);
    return 0;
}
