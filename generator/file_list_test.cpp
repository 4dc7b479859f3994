#include "generator/file_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "generator/cd_settings.h"
#include "testing/writer_fixture.h"

namespace cw::cordwain {
namespace {

using cwtest::CrLf;

// 5 March 1995 12:00 UTC, the date the fixture files carry.
constexpr long long kFileTime = 794404800;
const std::string kSizeDate10 = "        10 05-03-95 ";

void SetFileTime(const std::string& path, long long epochSeconds) {
  auto when = std::chrono::sys_seconds(std::chrono::seconds(epochSeconds));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

TEST(TwoDigits, KeepsTheLastTwoDigits) {
  struct Case {
    int n;
    const char* text;
  };
  for (const Case& c : {Case{5, "05"}, Case{0, "00"}, Case{12, "12"}, Case{1995, "95"}, Case{2003, "03"}}) {
    EXPECT_EQ(TwoDigits(c.n), c.text) << c.n;
  }
}

// What a list line's first word must be to name a file: banner art of ALLFILES lists,
// decoration lines and CP437 boxes are none; a CP437 letter counts as a letter.
TEST(IsFileEntry, FirstWordMustBeAbleToNameAFile) {
  struct Case {
    const char* line;
    bool entry;
  };
  for (const Case& c : {
           Case{"ACLI_219.LZH      36584 21-Sep-92  [0] AutoCLI v2.19", true},
           Case{"0266.ZIP     How to use 0266 codes", true},
           Case{"84 files. 2475196 bytes.", true},  // digits can name a file
           Case{"\x8E\x99.ZIP  CP437 letters only", true},
           Case{"\xE1\xE0.TXT", true},
           Case{"README", true},
           Case{"***************************************************************************", false},
           Case{"* All files lists are regenerated daily at 06:35   --  get'em while       *", false},
           Case{"*", false},
           Case{"*.*", false},
           Case{"ACLI_21?.LZH  one unknown letter", false},
           Case{"====================", false},
           Case{"+----+----+", false},
           Case{"\xC9\xCD\xCD\xCD\xCD\xBB", false},
           Case{"\xBA Phreaking \xBA", false},
           Case{"...", false},
           Case{"<DIR>  a listing's directory", false},
           Case{"A|B.ZIP  x", false},
           Case{"\"A.ZIP\"  quoted", false},
           Case{"A\x01.ZIP  control byte", false},
           Case{"A.ZIP\tTabbed", false},
           Case{"A\x7F.ZIP", false},
           Case{"fortra77/   folder with Fortran 77 sources", false},
           Case{"fortra77\\   folder", false},
           Case{"source/", false},
           Case{"sub/a.zip  in a folder", true},
           Case{" continued", false},
           Case{"-comment", false},
           Case{"", false},
       }) {
    EXPECT_EQ(IsFileEntry(c.line), c.entry) << c.line;
  }
}

// Lists that carry their own size and date after the name (ALLFILES lists, CD lists
// with size columns) against descriptions that merely begin with a number.
TEST(BeginsWithSizeAndDate, SizeThenDateInTheUsualForms) {
  struct Case {
    const char* text;
    bool carries;
  };
  for (const Case& c : {
           Case{"36584 21-Sep-92  [0] AutoCLI v2.19 by Nic Wilson. Mouseacc, ", true},
           Case{"1000 15-06-94 All files lists are", true},
           Case{"202,574  02-01-93  PKZip 2.04g", true},
           Case{"1.234.567 31.12.1999 big", true},
           Case{"198K 02/01/93 PKZip", true},
           Case{"1,234k 1993-02-01", true},
           Case{"1.2M 12-31-93 Big one", true},
           Case{"36584 21-SEP-1992", true},
           Case{"36584 93-02-01 yy-mm-dd", true},
           Case{"5 5-3-95", true},
           Case{"36584 21-Sep-92", true},
           Case{"How to use 0266 codes", false},
           Case{"1-800 extenders", false},
           Case{"1993 calendar", false},
           Case{"2400 baud modem strings", false},
           Case{"12 fonts, 05-03-95 release", false},
           Case{"3.1 05-03-95 patch", false},
           Case{"12-05-93 news", false},
           Case{"100 13-13-95", false},
           Case{"100 32-01-95", false},
           Case{"100 05-03-195", false},
           Case{"100 05-03/95", false},
           Case{"100 21-Foo-92", false},
           Case{"100 05-03-95x", false},
           Case{"1,23 05-03-95", false},
           Case{"36584  ", false},
           Case{"36584", false},
           Case{"", false},
       }) {
    EXPECT_EQ(BeginsWithSizeAndDate(c.text), c.carries) << c.text;
  }
}

TEST(SummaryLine, ColumnsMatchTheHeading) {
  EXPECT_EQ(SummaryLine("CD007", "Games", 3), " CD007      Games" + std::string(45, '.') + "        3");
  // Names are cut at 10 and descriptions at 50.
  EXPECT_EQ(SummaryLine("ABCDEFGHIJKL", std::string(60, 'd'), 12345678),
            " ABCDEFGHIJ " + std::string(50, 'd') + " 12345678");
}

class FileListTest : public cwtest::WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    tree.Write("cd/GAMES/A.ZIP", "0123456789");
    SetFileTime(tree.Path("cd/GAMES/A.ZIP"), kFileTime);
  }
  /// Runs ProcessFileList for area `number` of `cdDir`, reading `list`; the copy is
  /// out/`number`.BBS.
  bool ProcessArea(const char* list, const char* number, const ShortString& description, bool copy, bool feed,
                   const char* cdDir) {
    return ProcessFileList({ShortString(number), ShortString(cdDir), ShortString(list), description,
                            ShortString(OutDir() + number + ".BBS")},
                           copy ? ListCopy::kMade : ListCopy::kNone, feed ? FileListFeed::kFed : FileListFeed::kNone,
                           settings, run);
  }
  /// Runs ProcessFileList for area 7 of D:\GAMES\ with every output open.
  bool Process(bool copy, bool feed) {
    Open(run.fileList, "FILELIST.TXT");
    Open(run.summary, "FILELIST.SUM");
    return ProcessArea("D:\\GAMES\\Files.BBS", "007", ShortString("Games"), copy, feed, "D:\\GAMES\\");
  }
  std::string FileListText() { return Finish(run.fileList, "FILELIST.TXT"); }
  std::string SummaryText() { return Finish(run.summary, "FILELIST.SUM"); }
};

TEST_F(FileListTest, SizeAndDateFollowTheSpacesAfterTheName) {
  settings.insertSizeDate = true;
  struct Case {
    const char* in;
    std::string out;
    int counted;
  };
  const Case cases[] = {
      {"A.ZIP  Game", "A.ZIP  " + kSizeDate10 + "Game", 1},
      {"A.ZIP", "A.ZIP " + kSizeDate10, 1},
      {"A.ZIP ", "A.ZIP " + kSizeDate10, 1},
      {"a.zip   Game  x", "a.zip   " + kSizeDate10 + "Game  x", 1},  // the CD shows other letter case
      {"NONE.ZIP Desc", "NONE.ZIP Desc", 1},                         // not on the CD: counted, no date
      {"NONE.ZIP", "NONE.ZIP ", 1},                                  // still gains its space
      {" continued", " continued", 0},
      {"-comment", "-comment", 0},
      {"", "", 0},
      // banner art, wildcards and folders: copied unchanged, not counted
      {"*       All files lists are", "*       All files lists are", 0},
      {"****", "****", 0},
      {"A.Z?P  x", "A.Z?P  x", 0},
      {"+----+", "+----+", 0},
      {"games/   folder", "games/   folder", 0},
      {"games\\", "games\\", 0},
      // a size and date of its own: nothing inserted, counted
      {"A.ZIP   36584 21-Sep-92  [0] AutoCLI", "A.ZIP   36584 21-Sep-92  [0] AutoCLI", 1},
      {"A.ZIP 1,234 05/03/1995", "A.ZIP 1,234 05/03/1995", 1},
      // a description that begins with a number still gets its insertion
      {"A.ZIP  1993 calendar", "A.ZIP  " + kSizeDate10 + "1993 calendar", 1},
      {"A.ZIP  3.1 05-03-95 patch", "A.ZIP  " + kSizeDate10 + "3.1 05-03-95 patch", 1},
  };
  for (const Case& c : cases) {
    ListContext context;
    context.cdDir = "D:\\GAMES\\";
    std::string line = c.in;
    std::int32_t before = run.totalFiles;
    ProcessListLine(line, context, settings.insertSizeDate, run);
    EXPECT_EQ(line, c.out) << c.in;
    EXPECT_EQ(context.fileCount, c.counted) << c.in;
    EXPECT_EQ(run.totalFiles - before, c.counted) << c.in;
  }
  settings.insertSizeDate = false;
  ListContext context;
  std::string line = "A.ZIP";
  ProcessListLine(line, context, settings.insertSizeDate, run);
  EXPECT_EQ(line, "A.ZIP");
}

// A listed name is looked up as that one name: a wildcard is never expanded, neither
// by path nor in the list's open directory, so no other file's size turns up.
TEST_F(FileListTest, SizeAndDateAreNeverLookedUpWithAWildcard) {
  EXPECT_EQ(FormatSizeDate("D:\\GAMES\\A.ZIP"), kSizeDate10);
  for (const char* name : {"*", "*.*", "A.Z?P", "?.ZIP", "*.ZIP"}) {
    EXPECT_EQ(FormatSizeDate("D:\\GAMES\\" + std::string(name)), "") << name;
    ListContext context;
    context.cdDir = "D:\\GAMES\\";
    EXPECT_EQ(FormatSizeDate(context, name), "") << name;
  }
  ListContext context;
  context.cdDir = "D:\\GAMES\\";
  EXPECT_EQ(FormatSizeDate(context, "a.zip"), kSizeDate10);
  // Only the name is a pattern to the find operations: a directory may hold a "?".
  tree.Write("cd/WHAT?/A.ZIP", "0123456789");
  SetFileTime(tree.Path("cd/WHAT?/A.ZIP"), kFileTime);
  Forget();
  EXPECT_EQ(FormatSizeDate("D:\\WHAT?\\A.ZIP"), kSizeDate10);
}

TEST_F(FileListTest, FormatSizeDateFindsOnlyFiles) {
  tree.MakeDirs("cd/GAMES/SUB");
  EXPECT_EQ(FormatSizeDate("D:\\GAMES\\A.ZIP"), kSizeDate10);
  EXPECT_EQ(FormatSizeDate("D:\\GAMES\\SUB"), "");
  EXPECT_EQ(FormatSizeDate("D:\\GAMES\\NONE"), "");
  EXPECT_EQ(FormatSizeDate("D:\\NODIR\\A.ZIP"), "");
}

TEST_F(FileListTest, BoxForAFiveCharacterName) {
  std::string description;
  for (int i = 0; i < 120; ++i) description += static_cast<char>('a' + i % 26);
  auto box = FileListBox("CD007", description);
  // The fixture's font lights the top row of every cell: upper half blocks on line 1.
  std::string edge = "\xBA";
  EXPECT_EQ(box[0], "\xD6" + std::string(76, '\xC4') + "\xB7");
  EXPECT_EQ(box[1], edge + std::string(40, '\xDF') + " File Area CD007" + std::string(20, ' ') + edge);
  // 75 - 41 = 34 characters of the description on each of lines 2 to 4.
  EXPECT_EQ(box[2], edge + std::string(40, ' ') + " " + description.substr(0, 34) + " " + edge);
  EXPECT_EQ(box[3], edge + std::string(40, ' ') + " " + description.substr(34, 34) + " " + edge);
  EXPECT_EQ(box[4], edge + std::string(40, ' ') + " " + description.substr(68, 34) + " " + edge);
  EXPECT_EQ(box[5], "\xD3" + std::string(76, '\xC4') + "\xBD");
  for (const std::string& line : box) EXPECT_EQ(line.size(), 78u);
}

TEST_F(FileListTest, BoxForATenCharacterNameShowsNoDescription) {
  auto box = FileListBox("ABCDEFGHIJ", "never shown");
  std::string edge = "\xBA";
  EXPECT_EQ(box[1], edge + std::string(76, '\xDF') + edge);
  EXPECT_EQ(box[2], edge + std::string(76, ' ') + edge);
  EXPECT_EQ(box[4], edge + std::string(76, ' ') + edge);
}

TEST_F(FileListTest, CopyFileListAndSummaryOfOneArea) {
  CdSettings& s = settings;
  s.insertAreaHeader = true;
  s.insertSizeDate = true;
  tree.Write("cd/GAMES/files.bbs", "\r\n\r\nA.ZIP  A game\r\n  more about it\r\n\r\nB.ZIP\r\n-- end\r\n");
  ASSERT_TRUE(Process(true, true));
  EXPECT_EQ(Output("007.BBS"), "\r\n CD007   Games\r\n\r\n" + CrLf({"A.ZIP  " + kSizeDate10 + "A game",
                                                                           "  more about it", "", "B.ZIP ", "-- end"}));
  auto box = FileListBox("CD007", "Games");
  std::string boxText;
  for (const auto& l : box) boxText += l + "\r\n";
  EXPECT_EQ(FileListText(),
            boxText + "\r\n\r\n" +
                CrLf({"A.ZIP  " + kSizeDate10 + "A game", "  more about it", "", "B.ZIP ", "-- end", "", ""}));
  EXPECT_EQ(SummaryText(), CrLf({SummaryLine("CD007", "Games", 2)}));
  EXPECT_EQ(run.totalFiles, 2);
}

TEST_F(FileListTest, SectionEndsWithTwoEmptyLinesWhateverTheListsLastLine) {
  for (const char* list : {"A.ZIP x\r\n\r\n", "A.ZIP x", "A.ZIP x\r\n"}) {
    tree.Write("cd/GAMES/Files.BBS", list);
    ASSERT_TRUE(Process(false, true));
    std::string text = FileListText();
    EXPECT_EQ(text.substr(text.size() - 13), "A.ZIP x\r\n\r\n\r\n") << list;
    SummaryText();
  }
}

// A description near 255 characters must not cut the line ends of the copy's heading:
// the first file would run on in the heading line, which the BBS takes for a comment.
TEST_F(FileListTest, LongDescriptionKeepsTheCopysHeadingOnItsOwnLine) {
  settings.insertAreaHeader = true;
  tree.Write("cd/GAMES/Files.BBS", "A.ZIP  A game\r\n");
  Open(run.fileList, "FILELIST.TXT");
  Open(run.summary, "FILELIST.SUM");
  for (std::size_t length : {240u, 246u, 255u}) {
    std::string description(length, 'd');
    ASSERT_TRUE(ProcessArea("D:\\GAMES\\Files.BBS", "007", ShortString(description),
                                true, false, "D:\\GAMES\\"));
    std::string heading = (" CD007   " + description).substr(0, kShortMax);
    EXPECT_EQ(Output("007.BBS"), "\r\n" + heading + "\r\n\r\nA.ZIP  A game\r\n") << length;
  }
}

TEST_F(FileListTest, ListsOfZeroAndOneByteCountAsMissing) {
  for (const char* list : {"", "x"}) {
    tree.Write("cd/GAMES/Files.BBS", list);
    EXPECT_FALSE(Process(true, true)) << list;
    EXPECT_EQ(FileListText(), "");
    EXPECT_EQ(SummaryText(), "");
    EXPECT_FALSE(OutputExists("007.BBS"));
  }
}

TEST_F(FileListTest, LongLinesAreCutAndNulEndsALine) {
  std::string longLine(100000, 'x');
  tree.Write("cd/GAMES/Files.BBS", longLine + "\r\nA.ZIP one" + std::string(1, '\0') + "B.ZIP two\r\n\x1A ignored");
  ASSERT_TRUE(Process(true, false));
  EXPECT_EQ(Output("007.BBS"), CrLf({std::string(kListLineMax, 'x'), "A.ZIP one", "B.ZIP two"}));
  FileListText();
  SummaryText();
}

TEST_F(FileListTest, MissingListIsBuiltFromThePlainFilesInSortKeyOrder) {
  CdSettings& s = settings;
  s.createMissingLists = true;
  s.insertSizeDate = true;
  for (const char* name : {"README", "B.TXT", "AB.TXT", "A.TXT"})
    tree.Write(std::string("cd/GAMES/") + name, "0123456789");
  for (const char* name : {"README", "B.TXT", "AB.TXT", "A.TXT"})
    SetFileTime(tree.Path(std::string("cd/GAMES/") + name), kFileTime);
  tree.MakeDirs("cd/GAMES/SUBDIR");
  ASSERT_TRUE(Process(true, false));
  EXPECT_EQ(Output("007.BBS"), CrLf({"A.TXT " + kSizeDate10, "A.ZIP " + kSizeDate10, "AB.TXT " + kSizeDate10,
                                            "B.TXT " + kSizeDate10, "README " + kSizeDate10, ""}));
  EXPECT_FALSE(tree.Exists("SCRATCH"));
  run.badDirLog.Close();
  EXPECT_EQ(Output("DIRS.BAD"), CrLf({"Area 007: List Created D:\\GAMES\\   Games"}));
  FileListText();
  SummaryText();
}

// A built list holds only lines it counts as files: a name that would read as banner
// art, a comment, a folder or a pattern is left out and logged with the reason.
TEST_F(FileListTest, BuiltListLeavesOutNamesThatAreNoFileEntries) {
  CdSettings& s = settings;
  s.createMissingLists = true;
  s.insertSizeDate = true;
  for (const char* name : {"B.TXT", "a*b", "x?.zip", "----", "-readme", "a|b", "dir\\"})
    tree.Write(std::string("cd/GAMES/") + name, "0123456789");
  SetFileTime(tree.Path("cd/GAMES/B.TXT"), kFileTime);
  std::filesystem::remove(tree.Path("cd/GAMES/A.ZIP"));
  Forget();
  ASSERT_TRUE(Process(true, false));
  EXPECT_EQ(Output("007.BBS"), CrLf({"B.TXT " + kSizeDate10, ""}));
  run.badDirLog.Close();
  std::string log = Output("DIRS.BAD");
  for (const char* line :
       {"Area 007: Wildcard in Name D:\\GAMES\\a*b\r\n", "Area 007: Wildcard in Name D:\\GAMES\\x?.zip\r\n",
        "Area 007:   Not a Name D:\\GAMES\\----\r\n", "Area 007:   Not a Name D:\\GAMES\\-readme\r\n",
        "Area 007:   Not a Name D:\\GAMES\\a|b\r\n", "Area 007:   Not a Name D:\\GAMES\\dir\\\r\n",
        "Area 007: List Created D:\\GAMES\\   Games\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_EQ(run.totalFiles, 1);
  FileListText();
  SummaryText();
}

TEST_F(FileListTest, DirectoryWithoutPlainFilesBuildsNothing) {
  settings.createMissingLists = true;
  tree.MakeDirs("cd/EMPTY/SUB");
  Open(run.fileList, "FILELIST.TXT");
  Open(run.summary, "FILELIST.SUM");
  EXPECT_FALSE(
      ProcessArea("D:\\EMPTY\\Files.BBS", "001", "x", true, true, "D:\\EMPTY\\"));
  EXPECT_FALSE(tree.Exists("SCRATCH"));
  EXPECT_EQ(run.badDirCount, 0);
  FileListText();
  SummaryText();
}

// A built list whose scratch file cannot be read back is not built again and again.
TEST_F(FileListTest, UnreadableScratchFileDoesNotBuildAgainAndAgain) {
  settings.createMissingLists = true;
  tree.Write("cd/GAMES/B.ZIP", "b");
  Forget();
  // The CD has no list: its open finds none (1), its directory is looked at (2), then the
  // scratch file read back (3).
  host::FailNthCall(host::Call::kOpenRead, 3, EACCES);
  EXPECT_FALSE(Process(true, false));
  host::ClearInjectedFailures();
  EXPECT_EQ(run.badDirCount, 0);
  EXPECT_FALSE(tree.Exists("SCRATCH"));
  IoResult();
  FileListText();
  SummaryText();
}

// A scratch directory that cannot take the file, and a working directory that cannot
// either (here one removed from under the program), send it to the output directory,
// where it is deleted again after use and stays named for the next list.
TEST_F(FileListTest, ScratchFileFallsBackToTheOutputDirectory) {
  settings.createMissingLists = true;
  settings.insertSizeDate = true;
  tree.Write("cd/GAMES/B.ZIP", "0123456789");
  SetFileTime(tree.Path("cd/GAMES/B.ZIP"), kFileTime);
  run.scratchFileName = tree.Path("no-such-dir/SCRATCH");
  std::filesystem::path cwd = std::filesystem::current_path();
  tree.MakeDirs("gone");
  std::filesystem::current_path(tree.Path("gone"));
  std::filesystem::remove(tree.Path("gone"));
  bool built = Process(true, false);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(built);
  EXPECT_EQ(PendingIoCode(), 0);
  EXPECT_EQ(Output("007.BBS"), CrLf({"A.ZIP " + kSizeDate10, "B.ZIP " + kSizeDate10, ""}));
  EXPECT_EQ(run.scratchFileName.substr(0, OutDir().size()), OutDir());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("out"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"007.BBS", "CORDWAIN.OUT", "DIRS.BAD", "FILELIST.SUM", "FILELIST.TXT"}));
  FileListText();
  SummaryText();
}

// A list or directory the host refuses to read makes a bad directory: nothing is left
// pending that would stop the run at its next check.
TEST_F(FileListTest, UnreadableListOrDirectoryLeavesNoPendingCode) {
  tree.Write("cd/GAMES/Files.BBS", "A.ZIP x\r\n");
  host::FailNthCall(host::Call::kOpenRead, 1, EACCES);
  EXPECT_FALSE(Process(true, true));
  EXPECT_EQ(PendingIoCode(), 0);
  host::ClearInjectedFailures();

  settings.createMissingLists = true;
  tree.MakeDirs("cd/LOCKED");
  tree.Write("cd/LOCKED/A.ZIP", "a");
  Forget();
  // Every listing fails, the scanner's as well as the name index's (and so those of the
  // scratch file's places).
  for (int i = 1; i <= 64; ++i) host::FailNthCall(host::Call::kList, i, EACCES);
  EXPECT_FALSE(
      ProcessArea("D:\\LOCKED\\Files.BBS", "002", "x", true, true, "D:\\LOCKED\\"));
  host::ClearInjectedFailures();
  EXPECT_EQ(run.badDirCount, 0);
  IoResult();  // the scratch file's creation met the failing listings too
  FileListText();
  SummaryText();
}


// The disk fills while the copy of a built list is written: making DIRS.BAD for its
// "List Created" line must not clear that failure (the run stops on it at its next check).
TEST_F(FileListTest, FullDiskWhileCopyingABuiltListIsNotLost) {
  settings.createMissingLists = true;
  tree.Write("cd/GAMES/B.ZIP", "b");
  Forget();
  host::FailNthCall(host::Call::kWrite, 2, ENOSPC);  // the scratch file's, then the copy's
  EXPECT_TRUE(Process(true, false));
  host::ClearInjectedFailures();
  EXPECT_EQ(IoResult(), kDiskWriteError);
  FileListText();
  SummaryText();
}

// Each file a list names costs one stat of the host, also when the names on disk differ
// in letter case from the list's: the CD directory is opened and indexed once per area.
TEST_F(FileListTest, ListedFilesCostOneStatEach) {
  constexpr int kFiles = 100;
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    tree.Write("cd/GAMES/f" + std::to_string(i) + ".zip", "x");
    list += "F" + std::to_string(i) + ".ZIP  file " + std::to_string(i) + "\r\n";
  }
  tree.Write("cd/GAMES/Files.BBS", list);
  for (bool sameCase : {false, true}) {
    if (sameCase) {
      for (int i = 0; i < kFiles; ++i)
        std::filesystem::rename(tree.Path("cd/GAMES/f" + std::to_string(i) + ".zip"),
                                tree.Path("cd/GAMES/F" + std::to_string(i) + ".ZIP"));
    }
    settings.insertSizeDate = true;
    Forget();
    std::uint64_t before = host::StatCallCount();
    ASSERT_TRUE(Process(true, false));
    double perFile = static_cast<double>(host::StatCallCount() - before) / kFiles;
    EXPECT_LE(perFile, 1.2) << (sameCase ? "same case" : "other case");
    EXPECT_GE(perFile, 1.0);  // every file was looked at
    std::string copy = Output("007.BBS");
    EXPECT_NE(copy.find("F99.ZIP  " + std::string(9, ' ') + "1 "), std::string::npos) << copy.substr(0, 300);
  }
}

}  // namespace
}  // namespace cw::cordwain
