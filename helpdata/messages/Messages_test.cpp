/*
 * Checks the text that the message printer sends to the console and to the log file, and the
 * lookup in the message table. The printer tests run a call inside captured(), which hands back
 * what went to stdout, and compare it with the full expected text. The last test needs no printer
 * and works on the table directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "helpdata/messages/Messages.h"

namespace {

class MessagePrinter : public ::testing::Test {
protected:
    // No catalog can be opened under this directory, so the expected texts are the built-in ones.
    void SetUp() override { messages.setCatalogDirectory("/nonexistent"); }
    template <typename F>
    std::string captured(F f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    Messages messages;
};

// The text of kMsgComponentRemoved uses its arguments in the order 3, 2, 1, which shows that the
// number in the placeholder counts and not its position. A placeholder whose argument is NULL
// stays in the output, as in "(%2)".
TEST_F(MessagePrinter, PlaceholdersInAnyOrder) {
    EXPECT_EQ(captured([&] { EXPECT_EQ(messages.error(kMsgProductNotKnown, "ABC"), 61); }),
              "The specified product ABC is not known to the help system.\n");
    EXPECT_EQ(captured([&] { messages.error(kMsgComponentRemoved, "P", "L", "C"); }),
              "The component C was removed from the L language entry for P.\n");
    EXPECT_EQ(captured([&] { messages.error(kMsgNoAttachmentSite, "A"); }),
              "Failed to find attachment site for A (%2).\n");
    // An argument that brings in "%2" gets it replaced by the second argument.
    EXPECT_EQ(captured([&] { messages.error(kMsgNoAttachmentSite, "%2", "x"); }),
              "Failed to find attachment site for x (x).\n");
}

// A single percent sign passes through unchanged, while a doubled one shrinks even when an
// argument brought it in, because "%%" is folded after the arguments are inserted.
TEST_F(MessagePrinter, PercentSignsInArguments) {
    EXPECT_EQ(captured([&] { messages.error(kMsgProductNotKnown, "a%b"); }),
              "The specified product a%b is not known to the help system.\n");
    EXPECT_EQ(captured([&] { messages.error(kMsgProductNotKnown, "a%%b"); }),
              "The specified product a%b is not known to the help system.\n");
}

TEST_F(MessagePrinter, LevelsAndQuiet) {
    messages.setQuiet(true);
    EXPECT_EQ(captured([&] {
                  // The number comes back although nothing is printed.
                  EXPECT_EQ(messages.warning(kMsgBackingOutFile, "f"), 81);
                  EXPECT_EQ(messages.info(kMsgRemovingComponent, "c"), 33);
                  messages.printText(".");
                  // The one call of the four that quiet does not hold back.
                  messages.error(kMsgProductNotKnown, "P");
              }),
              "The specified product P is not known to the help system.\n");
    messages.setQuiet(false);
    EXPECT_EQ(captured([&] {
                  messages.warning(kMsgBackingOutFile, "f");
                  messages.info(kMsgRemovingComponent, "c");
                  messages.printText(".\n");
              }),
              "Backing out creation of file f\nRemoving component c\n.\n");
}

TEST_F(MessagePrinter, OptionRewrite) {
    EXPECT_EQ(
        captured([&] {
            messages.catalog(kMsgHashUsage, builtinText(4, 8, MessageLevel::kUsage), nullptr, nullptr, nullptr, true);
        }),
        "   kohcfg hash [-prod] name\n       Returns and prints the help system hash value for name. For ensuring\n"
        "       hash value uniqueness among product and component names.\n");
    // A number outside the table, printed with a text of its own.
    EXPECT_EQ(captured([&] {
                  // ToolMessage has int as its underlying type, so the cast to 99 is valid. "(/y",
                  // "[/z" and " /w" are rewritten, while "d:/x" keeps its slash.
                  messages.catalog(static_cast<ToolMessage>(99), RString("a d:/x (/y [/z /w\n"), nullptr, nullptr,
                                   nullptr, true);
              }),
              "a d:/x (-y [-z -w\n");
}

TEST_F(MessagePrinter, LogFileGetsEverythingEvenWhenQuiet) {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kohlogXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string log = dir + "/log.txt";
    messages.setLogFile(log.c_str());
    messages.setQuiet(true);
    EXPECT_EQ(captured([&] {
                  messages.info(kMsgRemovingComponent, "c");
                  messages.warning(kMsgBackingOutFile, "a%b");
                  messages.printText(".");
              }),
              "");
    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The three calls are appended in order, each with its own open and close. The "." ends the
    // file because printText adds no newline.
    EXPECT_EQ(ss.str(), "Removing component c\nBacking out creation of file a%b\n.");
    messages.setLogFile(nullptr);
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(MessageTableTest, EveryRowIsReachableAndUnusedNumbersAreAbsent) {
    size_t count = 0;
    const MessageDef* table = messageTable(&count);
    ASSERT_GT(count, 80u);
    // Comparing addresses proves that each combination of set, number and level occurs once; a
    // second row with the same three values could not be found as itself.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(findMessage(table[i].set, table[i].number, table[i].level), &table[i]);
    // These are gaps in the numbering of ToolMessage.
    for (int unused : {16, 17, 32, 44, 46, 65, 79}) EXPECT_EQ(findMessage(4, unused, MessageLevel::kError), nullptr);
    // Number 24 has a row at two levels, and the texts differ only in the final period, so the
    // level must take part in the lookup.
    EXPECT_STREQ(builtinText(4, 24, MessageLevel::kError), "Could not read markup for %1\n");
    EXPECT_STREQ(builtinText(4, 24, MessageLevel::kWarning), "Could not read markup for %1.\n");
}

}  // namespace
