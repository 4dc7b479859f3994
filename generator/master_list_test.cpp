// The master-list readers: the column helpers as tables, each layout's records read from
// small list files, and the list dialogue (the column caret, the re-ask) end to end.
#include "generator/master_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "generator/cd_settings.h"
#include "testing/dialogue.h"

namespace {

using cwtest::Answers;
using cwtest::BeforePreview;
using cwtest::NumberPromptBytes;
using cwtest::RunCordwain;
using cwtest::TempTree;

const std::string kRuler =
    "....*....|....*....|....*....|....*....|....*....|....*....|....*....|";

TEST(ProposeSecondColumn, FirstNonSpaceAfterThreeSpaces) {
  struct Row {
    const char* sample;
    std::uint16_t column;
  } rows[] = {
      {"OS2\\UTIL      Utilities for OS/2", 15},
      {"Communications programs   DIR001", 27},
      {"A   B", 5},
      {"A    B", 6},
      {"   Leading", 4},
      {"AB   ", 6},         // the gap ends the line: one past it
      {"AB    ", 6},        // stops at the line's last character
      {"AB  C   D", 9},     // two spaces are no gap
      {"a  b c", 0},
      {"", 0},
      {"OS2\\UTIL Utilities   for OS/2", 22},  // a gap inside the description
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cw::cordwain::ProposeSecondColumn(row.sample), row.column) << "'" << row.sample << "'";
  }
}

TEST(ColumnSplit, FirstAndSecondColumn) {
  struct Row {
    const char* line;
    std::uint16_t column;
    const char* first;
    const char* second;
  } rows[] = {
      {"OS2\\UTIL      Utilities", 15, "OS2\\UTIL      ", "Utilities"},
      {"ABC", 0, "", "ABC"},     // column 0: the whole line is the second column
      {"ABC", 1, "", "ABC"},
      {"ABC", 3, "AB", "C"},
      {"ABC", 4, "ABC", ""},
      {"ABC", 40, "ABC", ""},    // beyond the line: the second column is empty
      {"", 15, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cw::cordwain::FirstColumn(row.line, row.column).str(), row.first) << row.line << " " << row.column;
    EXPECT_EQ(cw::cordwain::SecondColumn(row.line, row.column).str(), row.second) << row.line << " " << row.column;
  }
}

TEST(NightowlDirName, DigitsPaddedAndCut) {
  struct Row {
    const char* field;
    const char* name;
  } rows[] = {
      {"DIR001", "001a"}, {"DIR12", "012a"}, {"DIR0123", "012a"}, {"DIR1", "001a"},
      {"DIR", "000a"},    {"", "000a"},      {"DI", "000a"},       {"DIR12345", "123a"},
  };
  for (const Row& row : rows) EXPECT_EQ(cw::cordwain::NightowlDirName(row.field).str(), row.name) << row.field;
}

// The menu numbers reach exactly the four layouts; a type outside them has no layout
// and is refused rather than read as records of none.
TEST(CdLayouts, MenuNumbersAndUnknownTypes) {
  for (int number : {1, 2, 3, 4}) {
    const cw::cordwain::CdLayout* layout = cw::cordwain::FindCdLayout(number);
    ASSERT_NE(layout, nullptr) << number;
    EXPECT_EQ(cw::cordwain::MenuNumber(layout->type), number);
    EXPECT_EQ(&cw::cordwain::LayoutOf(layout->type), layout);
  }
  for (int number : {-1, 0, 5, 65535}) EXPECT_EQ(cw::cordwain::FindCdLayout(number), nullptr) << number;
  EXPECT_THROW(cw::cordwain::LayoutOf(cw::cordwain::CdType{}), std::out_of_range);
  EXPECT_THROW(cw::cordwain::LayoutOf(static_cast<cw::cordwain::CdType>(5)), std::out_of_range);
  cw::TextFile list;
  EXPECT_THROW(cw::cordwain::ReadMasterRecord(list, cw::cordwain::CdSettings{}), std::out_of_range);
}

// ReadMasterRecord over a list file, in process: the settings a dialogue would have left.
class MasterRecords : public ::testing::Test {
 protected:
  void OpenList(const std::string& bytes) {
    tree_.Write("list.txt", bytes);
    list_.Bind(tree_.Path("list.txt"));
    list_.OpenRead();
  }
  std::pair<std::string, std::string> Next() {
    last_ = cw::cordwain::ReadMasterRecord(list_, settings_);
    return {last_.dirName.str(), last_.description.str()};
  }
  bool AtEnd() { return list_.AtEnd(); }
  TempTree tree_;
  cw::cordwain::CdSettings settings_;
  cw::TextFile list_;
  cw::cordwain::MasterRecord last_;  // the record Next read
};

using Record = std::pair<std::string, std::string>;

TEST_F(MasterRecords, HobbesColumnsTrimOnlySpaces) {
  settings_.cdType = cw::cordwain::CdType::kHobbes;
  settings_.secondColumn = 15;
  settings_.pathOnLeft = true;
  OpenList(
      "OS2\\UTIL      Utilities for OS/2\r\n"
      "  OS2\\GAMES   Games   \r\n"
      "OS2\\TAB\t      Tabbed\t\r\n"
      "\r\n"
      "SHORT\r\n"
      "OS2\\LONG_NAME_IS_HERE More\n");
  EXPECT_EQ(Next(), Record("OS2\\UTIL", "Utilities for OS/2"));
  EXPECT_EQ(Next(), Record("OS2\\GAMES", "Games"));
  EXPECT_EQ(Next(), Record("OS2\\TAB\t", "Tabbed\t"));  // tabs are not stripped
  EXPECT_EQ(Next(), Record("", ""));                     // a blank line is a record
  EXPECT_EQ(Next(), Record("SHORT", ""));
  EXPECT_EQ(Next(), Record("OS2\\LONG_NAME_", "IS_HERE More"));  // the column cuts the name
  EXPECT_TRUE(AtEnd());
}

TEST_F(MasterRecords, ColumnsDescriptionOnLeftAndColumnZero) {
  settings_.cdType = cw::cordwain::CdType::kHobbes;
  settings_.secondColumn = 0;  // typed by the user: everything is the second column
  settings_.pathOnLeft = false;
  OpenList("  OS2\\UTIL   Utilities  \r\n");
  EXPECT_EQ(Next(), Record("OS2\\UTIL   Utilities", ""));
}

TEST_F(MasterRecords, NightowlNumbersBecomeDirectoryNames) {
  settings_.cdType = cw::cordwain::CdType::kNightowl;
  settings_.secondColumn = 27;
  settings_.pathOnLeft = false;
  OpenList(
      "Communications programs   DIR001\r\n"
      "Games                     DIR12\r\n"
      "Long                      DIR0123\r\n"
      "Odd                       DIR\r\n"
      "                          \r\n");
  EXPECT_EQ(Next(), Record("001a", "Communications programs"));
  EXPECT_EQ(Next(), Record("012a", "Games"));
  EXPECT_EQ(Next(), Record("012a", "Long"));
  EXPECT_EQ(Next(), Record("000a", "Odd"));
  EXPECT_EQ(Next(), Record("000a", ""));
}

TEST_F(MasterRecords, SuperOzThreeLinesUntrimmed) {
  settings_.cdType = cw::cordwain::CdType::kSuperOz;
  OpenList(
      "  Utilities  \r\nUTILS \r\nFILES.BBS\r\n"
      "Games\r\nGAMES\r\nFILES.BBS\r\n"
      "Third\r\n");
  EXPECT_EQ(Next(), Record("UTILS ", "  Utilities  "));
  EXPECT_TRUE(last_.nameIsPath);
  EXPECT_FALSE(AtEnd());
  EXPECT_EQ(Next(), Record("GAMES", "Games"));
  // A seventh line: a third record cut short before its directory line.
  EXPECT_FALSE(AtEnd());
  EXPECT_EQ(Next(), Record("", "Third"));
  EXPECT_TRUE(AtEnd());
}

// The last record of a list that ends as a text file ends (its line end, perhaps a
// Ctrl-Z) is an area like every other; only a record whose reading reached the end with
// an empty directory field is none. Each row lists the answers of the reader in turn.
TEST_F(MasterRecords, LastRecordIsAnAreaUnlessItNamesNoDirectory) {
  using enum cw::cordwain::CdType;
  struct Row {
    cw::cordwain::CdType cdType;
    std::string list;
    std::vector<bool> areas;  // what each ReadMasterRecord answers, up to the first false
  } rows[] = {
      {kSoMuch, "UTILS,Tools\r\n", {true, false}},
      {kSoMuch, "UTILS,Tools\r\n\x1a", {true, false}},
      {kSoMuch, "UTILS,Tools", {true, false}},                    // no line end at all
      {kSoMuch, "UTILS,Tools\r\n\r\n", {true, false}},            // a trailing empty line is none
      {kSoMuch, "UTILS,Tools\r\n\r\nGAMES,Games\r\n", {true, true, true, false}},  // a blank record inside is one
      {kSoMuch, ",No directory\r\n", {false}},
      {kSoMuch, "", {false}},
      {kHobbes, "OS2\\UTIL      Utilities\r\n", {true, false}},
      {kHobbes, "OS2\\UTIL      Utilities\r\n      \r\n", {true, false}},  // spaces only: empty fields
      {kNightowl, "Games                     DIR001\r\n", {true, false}},
      {kNightowl, "Games                     DIR001\r\n                          \r\n", {true, false}},
      {kSuperOz, "Utilities\r\nUTILS\r\nFILES.BBS\r\nGames\r\nGAMES\r\nFILES.BBS\r\n", {true, true, false}},
      {kSuperOz, "Utilities\r\nUTILS\r\nFILES.BBS\r\nGames\r\nGAMES\r\n", {true, true, false}},  // cut after the directory
      {kSuperOz, "Utilities\r\nUTILS\r\nFILES.BBS\r\nGames\r\n", {true, false}},  // cut before the directory
  };
  for (const Row& row : rows) {
    settings_ = cw::cordwain::CdSettings{};
    settings_.cdType = row.cdType;
    settings_.secondColumn = row.cdType == cw::cordwain::CdType::kNightowl ? 27 : 15;
    settings_.pathOnLeft = cw::cordwain::LayoutOf(row.cdType).pathOnLeft;
    OpenList(row.list);
    std::vector<bool> answers;
    do answers.push_back(cw::cordwain::ReadMasterRecord(list_, settings_).isArea);
    while (answers.back() && answers.size() < 10);
    EXPECT_EQ(answers, row.areas) << cw::cordwain::MenuNumber(row.cdType) << " '" << row.list << "'";
    EXPECT_TRUE(AtEnd()) << row.list;
  }
}

TEST_F(MasterRecords, SuperOzBlankLineShiftsTheGrouping) {
  settings_.cdType = cw::cordwain::CdType::kSuperOz;
  OpenList("Utilities\r\n\r\nUTILS\r\nFILES.BBS\r\nGames\r\nGAMES\r\n");
  EXPECT_EQ(Next(), Record("", "Utilities"));
  EXPECT_EQ(Next(), Record("Games", "FILES.BBS"));
}

TEST_F(MasterRecords, SoMuchFirstCommaSplits) {
  settings_.cdType = cw::cordwain::CdType::kSoMuch;
  OpenList(
      "UTILS,Tools, small and large\r\n"
      ",\r\n"
      "NOCOMMA\r\n"
      "\"Q\",\"Quoted\"\r\n"
      " SP , spaced \r\n"
      "\r\n"
      "END,Ctrl-Z ends the list\r\n\x1a"
      "AFTER,never read\r\n");
  EXPECT_EQ(Next(), Record("UTILS", "Tools, small and large"));
  EXPECT_TRUE(last_.nameIsPath);
  EXPECT_EQ(Next(), Record("", ""));
  EXPECT_EQ(Next(), Record("", "NOCOMMA"));
  EXPECT_EQ(Next(), Record("\"Q\"", "\"Quoted\""));
  EXPECT_EQ(Next(), Record(" SP ", " spaced "));
  EXPECT_EQ(Next(), Record("", ""));
  EXPECT_EQ(Next(), Record("END", "Ctrl-Z ends the list"));
  EXPECT_TRUE(AtEnd());
  EXPECT_EQ(Next(), Record("", ""));  // reading at the end gives empty fields
}

TEST(DirectoryField, SlashReadAsBackslashAndOneSeparatorAtTheEnd) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"source/", "source\\"}, Case{"source\\", "source\\"}, Case{"source//", "source\\"},
                        Case{"os2/util/", "os2\\util\\"}, Case{"/games/files.bbs", "\\games\\files.bbs"},
                        Case{"OS2\\UTIL", "OS2\\UTIL"}, Case{"/", "\\"}, Case{"\\\\", "\\"}, Case{"", ""}}) {
    EXPECT_EQ(cw::cordwain::DirectoryField(c.in), c.out) << c.in;
  }
}

// An index made on Unix: every layout's directory field reads "/" as "\", the
// description keeps its own ("OS/2").
TEST_F(MasterRecords, UnixMadeListsGiveBackslashDirectories) {
  settings_.cdType = cw::cordwain::CdType::kHobbes;
  settings_.secondColumn = 15;
  settings_.pathOnLeft = true;
  OpenList("source/       Sources for OS/2\r\nos2/util//    Utilities\r\n");
  EXPECT_EQ(Next(), Record("source\\", "Sources for OS/2"));
  EXPECT_EQ(Next(), Record("os2\\util\\", "Utilities"));
  settings_.cdType = cw::cordwain::CdType::kSoMuch;
  OpenList("source/,Sources for OS/2\r\n");
  EXPECT_EQ(Next(), Record("source\\", "Sources for OS/2"));
  settings_.cdType = cw::cordwain::CdType::kSuperOz;
  OpenList("Sources for OS/2\r\nsource/\r\nfiles.bbs\r\n");
  EXPECT_EQ(Next(), Record("source\\", "Sources for OS/2"));
}

TEST_F(MasterRecords, LongLineCutAt255) {
  settings_.cdType = cw::cordwain::CdType::kSoMuch;
  std::string description(300, 'd');
  OpenList("DIR," + description + "\r\nNEXT,Second\r\n");
  EXPECT_EQ(Next(), Record("DIR", std::string(251, 'd')));
  EXPECT_EQ(Next(), Record("NEXT", "Second"));  // the rest of the long line was skipped
}

// End to end: the column dialogue on the Hobbes OS/2 list, proposal accepted.
const std::string kHobbesStart = "Accept defaults for this type of CD ? (Y/N)?Y\r\n";

TEST(DetectColumns, ProposalAcceptedPutsCaretUnderColumn15) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd1", Answers({"2", "D:", "1", "Y", "Y"}));
  const std::string expected = kHobbesStart + "OS2\\UTIL      Utilities for OS/2\r\n" + kRuler +
                               "\r\x1b[14C^\r\n" + "Is this where the second column starts (Y/N)?Y\r\n" +
                               "Enter the name of the files.bbs style listings\r\n";
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

// A description holding three spaces puts the proposal too early; No leads to the number.
// Neither column holds a backslash and defaults were declined, so both layout questions
// follow for a Hobbes list.
TEST(DetectColumns, ProposalDeclinedAsksTheColumn) {
  TempTree tree;
  tree.Write("cd/dirs.txt", "Header\r\nUTILS  Utilities   for all\r\nGAMES  Games\r\n");
  auto r = RunCordwain(tree, "cd", Answers({"2", "D:", "1", "N", "", "1", "N", "8", "Y", "Y"}));
  const std::string expected = std::string("Accept defaults for this type of CD ? (Y/N)?N\r\n") +
                               "Enter the name of the master list [D:\\Dirs.TXT] " +
                               "Header\r\nUTILS  Utilities   for all\r\nGAMES  Games\r\n" +
                               "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" +
                               NumberPromptBytes("How many header lines are there ?") +
                               "UTILS  Utilities   for all\r\n" + kRuler + "\r\x1b[19C^\r\n" +
                               "Is this where the second column starts (Y/N)?N\r\n" +
                               NumberPromptBytes("What column does the second list start in ?") +
                               "Is the path to the file list on the left (Y/N)?Y\r\n" +
                               "Is it a path name (not a file name) (Y/N)?Y\r\n" +
                               "Enter the name of the files.bbs style listings\r\n";
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

// A Nightowl list without a backslash and defaults declined: only the side is asked.
TEST(DetectColumns, NightowlAsksOnlyTheSide) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd2", Answers({"2", "D:", "2", "N", "", "1", "Y", "N"}));
  std::string out = BeforePreview(r.output);
  EXPECT_NE(out.find("Communications programs   DIR001\r\n" + kRuler + "\r\x1b[26C^\r\n" +
                     "Is this where the second column starts (Y/N)?Y\r\n" +
                     "Is the path to the file list on the left (Y/N)?N\r\n" +
                     "Enter the name of the files.bbs style listings\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Is it a path name"), std::string::npos);
}

// With defaults accepted and no backslash on either side, the type decides the side and
// nothing is asked; with no three spaces at all, the column is asked as a number.
TEST(DetectColumns, NoGapAsksTheNumberOnly) {
  TempTree tree;
  tree.Write("cd/dirs.txt", "H\r\nUTILS  Utilities\r\n");
  auto r = RunCordwain(tree, "cd", Answers({"2", "D:", "1", "Y", "8"}));
  EXPECT_NE(r.output.find("UTILS  Utilities\r\n" + kRuler +
                          NumberPromptBytes("What column does the second list start in ?") +
                          "Enter the name of the files.bbs style listings\r\n"),
            std::string::npos)
      << r.output;
}

// A header count of 0 makes the file's first line the sample line.
TEST(DetectColumns, NoHeaderLinesSamplesTheFirstLine) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd1", Answers({"2", "D:", "1", "N", "", "0", "Y"}));
  EXPECT_NE(r.output.find(NumberPromptBytes("How many header lines are there ?") +
                          "Directory     Description\r\n" + kRuler + "\r\x1b[14C^\r\n"),
            std::string::npos)
      << r.output;
}

// A list that does not open is asked for again, whatever the reason, until one opens:
// missing, on a drive that does not exist, a directory, an empty name.
TEST(OpenMasterList, AskedAgainUntilItOpens) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd3",
                       Answers({"2", "D:", "3", "N", "D:\\Menu\\Missing.txt", "Z:\\DIRS.TXT", "D:\\MENU", "",
                                "D:\\MENU\\DIRDATA.TXT", "0"}));
  const std::string expected =
      "Enter the name of the master list [D:\\Menu\\DirData.txt] "
      "File not found (D:\\Menu\\Missing.txt).\r\n"
      "Enter the name of the master list :"
      "File not found (Z:\\DIRS.TXT). Drive Z: is not mapped; set DOS_DRIVE_Z to the host directory that is its "
      "root.\r\n"
      "Enter the name of the master list :"
      "File not found (D:\\MENU).\r\n"
      "Enter the name of the master list :"
      "File not found ().\r\n"
      "Enter the name of the master list :"
      "Utilities\r\nUTILS\r\nFILES.BBS\r\nGames\r\nGAMES\r\nFILES.BBS\r\n\r\n\r\n\r\n\r\n" +
      NumberPromptBytes("How many header lines are there ?") +
      "Enter the name of the files.bbs style listings\r\n";
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

// The CD's paths go through the host layer: the lists on the fixture CDs have lower-case
// names on the host, and each type's default list opens with defaults accepted; the
// preview then shows the first record, past the header lines.
TEST(OpenMasterList, DefaultListsOpenWhateverTheHostCase) {
  struct Row {
    const char* cd;
    const char* type;
    std::vector<std::string> columnAnswers;
    const char* firstDescription;
  } rows[] = {
      {"cd1", "1", {"Y"}, "Utilities for OS/2"},
      {"cd2", "2", {"Y"}, "Communications programs"},
      {"cd3", "3", {}, "Utilities"},
      {"cd4", "4", {}, "Tools, small and large"},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    std::vector<std::string> answers = {"3", "D:", row.type, "Y"};
    answers.insert(answers.end(), row.columnAnswers.begin(), row.columnAnswers.end());
    for (const char* a : {"", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "N", "N", "", "N"}) answers.push_back(a);
    auto r = RunCordwain(tree, row.cd, Answers(answers));
    std::string dialogue = BeforePreview(r.output);
    EXPECT_EQ(dialogue.find("File not found"), std::string::npos) << row.cd << dialogue;
    EXPECT_NE(r.output.find(row.firstDescription, dialogue.size()), std::string::npos) << row.cd << r.output;
    EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << row.cd << r.output;
  }
}

}  // namespace
