// The console prompts: the number conversion as a table, and the prompts on a real
// pseudo-terminal, where keys arrive one by one and typed lines are echoed.
#include "generator/prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/dialogue.h"

namespace {

TEST(ConvertNumber, Rules) {
  struct Row {
    const char* text;
    std::optional<std::int32_t> value;
  } rows[] = {
      // decimal, with leading spaces and a sign
      {"12", 12},
      {" 12", 12},
      {"   +7", 7},
      {"-1", -1},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // hexadecimal after "$", either case, a 32-bit pattern
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$0000000000FF", 255},
      // not numbers: nothing may follow, not even a space
      {"12 ", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"$G", std::nullopt},
      {"1 2", std::nullopt},
      {"\t12", std::nullopt},
      {"+-1", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"0x1F", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(cw::cordwain::ConvertNumber(row.text), row.value) << "'" << row.text << "'";
}

// Only the low 16 bits of the number are returned. Seen at the CD-type question: a
// number whose low 16 bits are 0 quits at once, 70000 (4464) and -1 show the menu again.
TEST(ReadNumber, LowSixteenBits) {
  struct Row {
    const char* typed;
    int menus;
  } rows[] = {{"65536", 1}, {"$10000", 1}, {"-65536", 1}, {"70000", 2}, {"-1", 2}};
  for (const Row& row : rows) {
    cwtest::TempTree tree;
    auto r = cwtest::RunCordwain(tree, "cd", cwtest::Answers({"2", "D:", row.typed, "0"}));
    EXPECT_EQ(r.exitCode, 0) << row.typed;
    int menus = 0;
    for (auto at = r.output.find("0) Quit."); at != std::string::npos; at = r.output.find("0) Quit.", at + 1)) ++menus;
    EXPECT_EQ(menus, row.menus) << row.typed;
  }
}

// A wrong answer is blanked in place: restore, as many spaces as it had characters (the
// 20-character cut included), restore; a longer line is cut at 20 before it is converted.
TEST(ReadNumber, RetryBlanksThePreviousAnswer) {
  cwtest::TempTree tree;
  auto r = cwtest::RunCordwain(tree, "cd", cwtest::Answers({"12a", "", "99999999999", "00000000000000000003xyz", "D:", "0"}));
  const std::string expected = cwtest::NumberPromptBytes("Version :") + cwtest::NumberRetryBytes(3) +
                               cwtest::NumberRetryBytes(0) + cwtest::NumberRetryBytes(11) +
                               "Enter the drive letter for your CD-ROM (eg. D:) :";
  EXPECT_NE(r.output.find(".CTL file version :\r\n  2)  Maximus 2.xx\r\n  3)  Maximus 3.xx\r\n" + expected),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.exitCode, 0);
}

// ReadTextDefault: a single space is an answer, not the default. The master list named
// so is not found, and the question asked again offers no default: Enter alone there is
// an empty name, which is not found either.
TEST(ReadTextDefault, SpaceIsAnAnswer) {
  cwtest::TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = cwtest::RunCordwain(tree, "cd3", cwtest::Answers({"2", "D:", "3", "N", " ", "", "D:\\Menu\\DirData.txt", "0"}));
  EXPECT_NE(r.output.find("Enter the name of the master list [D:\\Menu\\DirData.txt] File not found ( ).\r\n"
                          "Enter the name of the master list :File not found ().\r\n"
                          "Enter the name of the master list :Utilities\r\n"),
            std::string::npos)
      << r.output;
}

// From an answers file a line starting with a 0 byte is an extended key: 0, then its
// scan code. Both halves are ignored, even a scan code that reads as 'N' (78): the
// question is answered by the next line's 'Y'.
TEST(ReadYesNo, ExtendedKeyWhoseScanCodeIsNIsIgnored) {
  cwtest::TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = cwtest::RunCordwain(tree, "cd4", cwtest::Answers({"2", "D:", "4", std::string("\0N", 2), "x", "", "y"}));
  EXPECT_NE(r.output.find("Accept defaults for this type of CD ? (Y/N)?Y\r\n"
                          "Enter the name of the files.bbs style listings\r\n"),
            std::string::npos)
      << r.output;
}

// On a terminal: single keys without Enter and without echo; 'x', Enter and the up
// arrow change nothing on the screen, 'y' shows 'Y'. The number question echoes what is
// typed (the line editor) and blanks a wrong answer in place. Ctrl-D at a
// line question ends the input: the program stops and the terminal's modes are back.
TEST(PromptsOnTerminal, KeysAndNumbers) {
  cwtest::TempTree tree;
  cwtest::WriteCdTrees(tree);
  std::string program = cwtest::InstallProgram(tree, true);
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  auto result = cwtest::RunOnPty(program, opts,
                                 {{"x1\r", 50, "Version :\x1b[s\x1b[u\x1b[u"},
                                  {"2\r", 50, "\x1b[u  \x1b[u"},
                                  {"D:\r", 50, "(eg. D:) :"},
                                  {"4\r", 50, "Select:\x1b[s\x1b[u\x1b[u"},
                                  {"x", 50, "(Y/N)?"},
                                  {"\x1b[A", 300},
                                  {"\r", 300},
                                  {"y", 300},
                                  {"\r", 50, "[Files.BBS] "},
                                  {"N", 50, "(Y/N)?"},
                                  {"\x04", 50, "CD-ROM :"}});
  const std::string& out = result.run.output;
  EXPECT_FALSE(result.run.timedOut);
  EXPECT_NE(out.find("Version :\x1b[s\x1b[u\x1b[ux1"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[u  \x1b[u2"), std::string::npos) << out;
  EXPECT_NE(out.find("Accept defaults for this type of CD ? (Y/N)?Y\r"), std::string::npos) << out;
  EXPECT_NE(out.find("Copy the file lists to the hard drive (Y/N)?N\r"), std::string::npos) << out;
  EXPECT_NE(out.find("Enter a description for this CD-ROM :"), std::string::npos) << out;
  EXPECT_NE(result.run.exitCode, 0);
  EXPECT_TRUE(result.echoRestored);
  EXPECT_TRUE(result.canonicalRestored);
}

}  // namespace
