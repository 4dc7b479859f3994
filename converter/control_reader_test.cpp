#include "converter/control_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(SplitKeyword, Table) {
  struct Case {
    std::string line, keyword, rest;
  };
  const Case cases[] = {
      {"\tDesc   Games  and such  ", "DESC", "Games  and such"},
      {"", "", ""},
      {" \t ", "", ""},
      {"END", "END", ""},
      {"  fileArea\tGames ; old\t ", "FILEAREA", "Games ; old"},
      {"% ACS Sysop", "%", "ACS Sysop"},
      {"%ACS Sysop", "%ACS", "Sysop"},
      {"a\xe4o x", "A\xe4O", "x"},  // only ASCII letters are folded
      {std::string("Tag a\0b", 7), "TAG", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const KeywordLine split = SplitKeyword(c.line);
    EXPECT_EQ(split.keyword.str(), c.keyword) << c.line;
    EXPECT_EQ(split.rest.str(), c.rest) << c.line;
  }
}

TEST(MemoryLines, LineEndsCtrlZAndCut) {
  const std::string text = "a\r\nb\rc\nd\r\r\n" + std::string(300, 'x') + "\r\ne\x1a" "f\r\n";
  MemoryLines lines(text);
  const char* expected[] = {"a", "b", "c", "d", ""};
  for (const char* line : expected) {
    ASSERT_FALSE(lines.AtEnd());
    EXPECT_EQ(lines.NextLine(), line);
  }
  EXPECT_EQ(lines.NextLine(), std::string(255, 'x'));
  EXPECT_EQ(lines.NextLine(), "e");
  EXPECT_TRUE(lines.AtEnd());
  EXPECT_EQ(lines.NextLine(), "");
}

TEST(ReadAreaHeader, WholeKeywordsOnly) {
  MemoryLines lines(
      "AREAS x\r\nFileArea2 y\r\n; FileArea z\r\n  MsgArea  Mail one \r\n"
      "area Two\r\nFILEAREA Games ; old\r\nFileArea\r\nrest\r\n");
  AreaHeader header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kMsgArea);
  EXPECT_EQ(header.tag, "Mail one");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kArea);
  EXPECT_EQ(header.tag, "Two");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kFileArea);
  EXPECT_EQ(header.tag, "Games ; old");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kFileArea);
  EXPECT_EQ(header.tag, "");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kNone);
  EXPECT_EQ(header.tag, "");
  EXPECT_TRUE(lines.AtEnd());
}

struct BodyCase {
  const char* text;
  AreaKind kind;
  bool messageAreas;
  bool accessSeen;
  const char* level;
  const char* keys;
  const char* description;
  const char* nextLine;  // the first line after the body
};

TEST(ReadAreaBody, Table) {
  const BodyCase cases[] = {
      {"ACS Normal/1\r\nDesc Games\r\nEnd FileArea\r\nnext\r\n", AreaKind::kFileArea, false, true, "Normal", "1",
       "Games", "next"},
      {"ACS Normal\r\nEND\r\nnext\r\n", AreaKind::kFileArea, false, true, "Normal", "", "", "next"},
      {"ACS /1\r\nend\r\nnext\r\n", AreaKind::kMsgArea, false, true, "", "1", "", "next"},
      {"ACS\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "", "", "", "next"},
      {"ACS a/b/c\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "a", "b/c", "", "next"},
      {"ACSX Sysop\r\nDESCRIPTION long\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "Sysop", "", "long",
       "next"},
      {"; ACS Sysop\r\n% ACS Sysop\r\n%ACS Sysop\r\nDesc x\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, false,
       "", "", "x", "next"},
      {"ACS a\r\nDesc b\r\nACS c/d\r\nDesc e\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "c", "d", "e",
       "next"},
      {"ACS a\r\nEndArea\r\nDesc b\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "a", "", "b", "next"},
      // A body without END runs on through the next area to the next END line.
      {"ACS a\r\nFileArea Two\r\nACS b\r\nDesc two\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "b", "",
       "two", "next"},
      {"ACS a\r\nDesc b\r\n", AreaKind::kFileArea, false, true, "a", "", "b", ""},
      // 2.xx: the file or the message side by /MSG.
      {"MsgAccess Twit\r\nMsgInfo Mail\r\nFileAccess Normal/1\r\nFileInfo Files\r\nEnd Area\r\nnext\r\n",
       AreaKind::kArea, false, true, "Normal", "1", "Files", "next"},
      {"MsgAccess Twit\r\nMsgInfo Mail\r\nFileAccess Normal/1\r\nFileInfo Files\r\nEnd Area\r\nnext\r\n",
       AreaKind::kArea, true, true, "Twit", "", "Mail", "next"},
      {"FILEINFOS x\r\nACS y\r\nDesc z\r\nEnd\r\nnext\r\n", AreaKind::kArea, false, false, "", "", "x", "next"},
  };
  for (const BodyCase& c : cases) {
    MemoryLines lines(c.text);
    ConverterOptions options;
    options.messageAreas = c.messageAreas;
    const AreaBody body = ReadAreaBody(lines, c.kind, options);
    EXPECT_EQ(body.accessSeen, c.accessSeen) << c.text;
    EXPECT_EQ(body.accessLevel, c.level) << c.text;
    EXPECT_EQ(body.accessKeys, c.keys) << c.text;
    EXPECT_EQ(body.description, c.description) << c.text;
    EXPECT_EQ(lines.NextLine(), c.nextLine) << c.text;
    EXPECT_EQ(options.acsDialect, c.kind != AreaKind::kArea) << c.text;
  }
}

TEST(ReadAreaBody, AcsDialectStaysSetFor2xxAreasRead) {
  ConverterOptions options;
  MemoryLines lines("ACS x\r\nEnd\r\nFileAccess y\r\nEnd\r\n");
  ReadAreaBody(lines, AreaKind::kFileArea, options);
  ReadAreaBody(lines, AreaKind::kArea, options);
  EXPECT_TRUE(options.acsDialect);
}

TEST(IsWantedKind, ByMessageSwitch) {
  ConverterOptions files, messages;
  messages.messageAreas = true;
  EXPECT_TRUE(IsWantedKind(AreaKind::kArea, files));
  EXPECT_TRUE(IsWantedKind(AreaKind::kArea, messages));
  EXPECT_TRUE(IsWantedKind(AreaKind::kFileArea, files));
  EXPECT_FALSE(IsWantedKind(AreaKind::kFileArea, messages));
  EXPECT_FALSE(IsWantedKind(AreaKind::kMsgArea, files));
  EXPECT_TRUE(IsWantedKind(AreaKind::kMsgArea, messages));
  EXPECT_FALSE(IsWantedKind(AreaKind::kNone, files));
}

}  // namespace
}  // namespace quillon
