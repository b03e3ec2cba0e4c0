/*
 * Pins the journal's text form in memory, with no file made: records are encoded to fixed lines,
 * then whole, cut and altered texts are read back to see where reading stops.
 */
#include "helpdata/publish/Journal.h"

#include <gtest/gtest.h>

namespace {

// The CRCs are written out, not computed, so a changed encoding fails here even while writer and
// reader still agree.
const std::string kBegin = "begin 5:regen c7a8b256\n";
const std::string kKeep = "keep 8:/d/a.toc 21:/d/a.toc.kohbakabc123 3f292db7\n";
const std::string kDone = "done 102de0ab\n";

TEST(Journal, RecordsAreLinesOfCountedFieldsAndTheirCrc) {
    EXPECT_EQ(crc32Of("123456789", 9), 0xcbf43926u);
    EXPECT_EQ(encodeJournalRecord({JournalRecord::kBegin, "regen", ""}), kBegin);
    EXPECT_EQ(encodeJournalRecord({JournalRecord::kKeep, "/d/a.toc", "/d/a.toc.kohbakabc123"}), kKeep);
    EXPECT_EQ(encodeJournalRecord({JournalRecord::kDone, "", ""}), kDone);
}

TEST(Journal, ReadingStopsAtTheFirstRecordNotReadInFull) {
    const std::string whole = "KOHJNL 1\n" + kBegin + kKeep + kDone;
    JournalReading r = readJournalText(whole);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(r.records[1].kind, JournalRecord::kKeep);
    EXPECT_EQ(r.records[1].path, "/d/a.toc");
    EXPECT_EQ(r.records[1].second, "/d/a.toc.kohbakabc123");

    std::string flipped = whole;
    // The length 8 still fits, so only the CRC can refuse this record; the intact done record
    // after it counts as unread too.
    flipped[9 + kBegin.size() + 10] ^= 1;  // a byte of the keep record's name
    // unread runs from the first refused record to the end of the text. The length 99999999999 is
    // refused at its second digit: 99 already exceeds the text's 60 bytes.
    struct Case {
        std::string text;
        bool header;
        size_t records, unread;
    } cases[] = {
        {"", false, 0, 0},
        {"KOHJNL", false, 0, 6},
        {"KOHJNL 2\n" + kBegin, false, 0, 9 + kBegin.size()},
        {"KOHJNL 1\n", true, 0, 0},
        {whole.substr(0, whole.size() - 1), true, 2, kDone.size() - 1},
        {whole.substr(0, 9 + kBegin.size() + 12), true, 1, 12},
        {flipped, true, 1, kKeep.size() + kDone.size()},
        {"KOHJNL 1\n" + kBegin + "keep 99999999999:x 3f292db7\n", true, 1, 28},
        {std::string("KOHJNL 1\nfile 3:a\0b 00000000\n", 29), true, 0, 20},
    };
    for (const Case& c : cases) {
        JournalReading got = readJournalText(c.text);
        EXPECT_EQ(got.header, c.header) << c.text;
        EXPECT_EQ(got.records.size(), c.records) << c.text;
        EXPECT_EQ(got.unreadBytes, c.unread) << c.text;
        EXPECT_EQ(got.damaged(), !c.header || c.unread != 0) << c.text;
    }
}

TEST(Journal, ANameMayHoldAnyByteButNul) {
    JournalRecord odd{JournalRecord::kCreate, "/d/a b\nc 3:x", ""};
    // The name holds a LF and what looks like a field, so the done record is found only if all 12
    // counted bytes are taken as the name.
    JournalReading r = readJournalText("KOHJNL 1\n" + encodeJournalRecord(odd) + kDone);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].path, odd.path);
    EXPECT_EQ(r.records[1].kind, JournalRecord::kDone);
}

}  // namespace
