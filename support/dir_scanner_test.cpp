// The directory scanner on real temporary trees.
#include "support/dir_scanner.h"

#include <gtest/gtest.h>

#include "testing/host_fixture.h"

namespace cw {
namespace {

// "X.Y.Z" has 5 characters, so 7 spaces go before its first dot only. "." and ".." are padded at
// the end instead, and a name of 12 or more characters is its own key.
TEST(SortKeyTest, Table) {
  struct Case { const char* name; const char* key; };
  const Case cases[] = {
      {"A.TXT", "A       .TXT"}, {"README", "README      "}, {"AB.TXT", "AB      .TXT"},
      {".", ".           "},    {"..", "..          "},   {"X.Y.Z", "X       .Y.Z"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"}, {"A Long File Name.txt", "A Long File Name.txt"},
      {"", "            "},
  };
  for (const auto& c : cases) EXPECT_EQ(SortKey(c.name), c.key) << c.name;
}

// Copies the names in list order, so the result stays usable after the scanner is gone.
std::vector<std::string> Names(const DirectoryScanner& s) {
  std::vector<std::string> names;
  for (int i = 0; i < s.Count(); ++i) names.emplace_back(s.EntryName(i));
  return names;
}

using ScannerTest = cwtest::DriveTest;

// The attributes 0x21 ask for neither hidden entries nor directories, so .hidden and SUBDIR must
// be missing from the list.
TEST_F(ScannerTest, SortsByKeyPlainFilesOnly) {
  for (const char* n : {"README", "B", "AB.TXT", "A.TXT", "a.txt", ".hidden"}) tree_.Write(std::string("cd/") + n, "x");
  tree_.MakeDirs("cd/SUBDIR");
  DirectoryScanner s("d:\\cd\\*.*", 0x21, false);
  // Upper case before lower case: byte order of the keys.
  EXPECT_EQ(Names(s), (std::vector<std::string>{"A.TXT", "AB.TXT", "B", "README", "a.txt"}));
  // The directory comes back in upper case although the pattern was typed in lower case; entry
  // names keep their spelling, as "a.txt" shows.
  EXPECT_EQ(s.Directory(), "D:\\CD\\");
  EXPECT_EQ(s.Mask(), "*.*");
  for (int i = 0; i < s.Count(); ++i) EXPECT_TRUE(s.IsPlainFile(i));
  EXPECT_EQ(s.EntryName(-1), nullptr);
  EXPECT_EQ(s.EntryName(s.Count()), nullptr);
  EXPECT_FALSE(s.IsPlainFile(-1));
  EXPECT_FALSE(s.IsPlainFile(s.Count()));
  EXPECT_EQ(s.Entry(s.Count()), nullptr);
  ASSERT_NE(s.Entry(0), nullptr);
  // The scanner clears the search in each stored copy, so a list that lives on holds no find open.
  EXPECT_EQ(s.Entry(0)->search, nullptr);
}

// The padded keys put "." before "..": their second characters are a space (0x20) and a dot
// (0x2E).
TEST_F(ScannerTest, DirectoriesFirstWithDotBeforeDotDot) {
  tree_.Write("cd/b.txt", "x");
  tree_.Write("cd/a.txt", "x");
  tree_.MakeDirs("cd/zdir");
  tree_.MakeDirs("cd/adir");
  DirectoryScanner first("D:\\CD\\*.*", 0x10, true);
  EXPECT_EQ(Names(first), (std::vector<std::string>{".", "..", "adir", "zdir", "a.txt", "b.txt"}));
  EXPECT_FALSE(first.IsPlainFile(0));
  EXPECT_TRUE(first.IsPlainFile(4));
  // Without `dirsFirst` the dot entries still lead, since a dot sorts below letters, and "a.txt"
  // comes before "adir" because its key has a space where the other has 'd'.
  DirectoryScanner mixed("D:\\CD\\*.*", 0x10, false);
  EXPECT_EQ(Names(mixed), (std::vector<std::string>{".", "..", "a.txt", "adir", "b.txt", "zdir"}));
}

TEST_F(ScannerTest, EqualKeysAreKeptOnce) {
  // "A .TXT" and "A.TXT" have the same key: the list keeps the first it was given.
  tree_.Write("cd/A.TXT", "x");
  tree_.Write("cd/A .TXT", "x");
  DirectoryScanner s("D:\\CD\\*.TXT", 0x21, false);
  // Both keys are 'A', seven spaces and ".TXT". The entry written second survives: what counts is
  // the order in which the find returns them, not that of creation.
  EXPECT_EQ(Names(s), (std::vector<std::string>{"A .TXT"}));
}

// Unpadded long keys and the padded "M.ZIP" are compared byte by byte in one list, so the first
// letters decide here.
TEST_F(ScannerTest, LongNamesKeepTheirOwnTextAsKey) {
  tree_.Write("cd/Zebra Crossing Pictures.zip", "x");
  tree_.Write("cd/Apple Orchard Pictures.zip", "x");
  tree_.Write("cd/M.ZIP", "x");
  DirectoryScanner s("D:\\CD\\*.*", 0x21, false);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Apple Orchard Pictures.zip", "M.ZIP", "Zebra Crossing Pictures.zip"}));
}

// A find that fails at once leaves the loop without an entry, and sorting the empty list changes
// nothing; the caller sees a count of 0, not an error.
TEST_F(ScannerTest, MissingDirectoryGivesAnEmptyList) {
  DirectoryScanner s("D:\\NONE\\*.*", 0x21, false);
  EXPECT_EQ(s.Count(), 0);
  DirectoryScanner q("Q:\\*.*", 0x37, true);
  EXPECT_EQ(q.Count(), 0);
}

// The pattern is made a full path before it is split, so `Directory` gives the whole path, and the
// upper case mask still matches lower case names.
TEST_F(ScannerTest, RelativePatternUsesTheWorkingDirectory) {
  tree_.Write("work/list/one.bbs", "x");
  tree_.Write("work/list/two.bbs", "x");
  std::filesystem::current_path(tree_.Path("work"));
  DirectoryScanner s("list\\*.bbs", 0x21, false);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"one.bbs", "two.bbs"}));
  EXPECT_EQ(s.Directory(), "D:\\WORK\\LIST\\");
  EXPECT_EQ(s.Mask(), "*.BBS");
}

}  // namespace
}  // namespace cw
