// Path texts as tables, and the find operations, path expansion and program files on
// real temporary trees.
#include "support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/dates.h"
#include "testing/host_fixture.h"

namespace cw {
namespace {

namespace fs = std::filesystem;

// The flags are a sum: 'C:\TOOLS\X.EXE' has a directory (4), a name (2) and an extension (1), so
// 7, and a wildcard adds 8, so '*.BBS' is 8 + 2 + 1 = 11. A drive prefix alone ('C:') counts as a
// directory part, and a dot inside the directory ('C:\A.B\FILE') starts no extension.
TEST(SplitPathTest, Table) {
  struct Case { const char* path; const char* dir; const char* name; const char* ext; int flags; };
  const Case cases[] = {
      {"C:\\TOOLS\\X.EXE", "C:\\TOOLS\\", "X", ".EXE", 7},
      {"C:READ.ME", "C:", "READ", ".ME", 7},
      {"*.BBS", "", "*", ".BBS", 11},
      {"X", "", "X", "", 2},
      {".BBS", "", "", ".BBS", 1},
      {"ABCDEFGHIJ.TEXT", "", "ABCDEFGH", ".TEX", 3},
      {"C:\\A.B\\FILE", "C:\\A.B\\", "FILE", "", 6},
      {"C:\\DIR\\", "C:\\DIR\\", "", "", 4},
      {"/srv/max/files.bbs", "/srv/max/", "files", ".bbs", 7},  // "/" ends a directory part too
      {"..\\X.EXE", "..\\", "X", ".EXE", 7},
      {"D:\\CD\\FILE?.*", "D:\\CD\\", "FILE?", ".*", 15},
      {"", "", "", "", 0},
  };
  for (const auto& c : cases) {
    std::string dir, name, ext;
    EXPECT_EQ(SplitPath(c.path, &dir, &name, &ext), c.flags) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  // Each output may be null when only the flags are wanted.
  EXPECT_EQ(SplitPath("C:\\X.EXE", nullptr, nullptr, nullptr), 7);
  // An over-long directory still yields ordinary flags, 4 + 2 = 6. Only its text is cut, here from
  // 301 characters to 256.
  EXPECT_EQ(SplitPath(std::string(300, 'D') + "\\X", nullptr, nullptr, nullptr), 6);
  std::string dir;
  SplitPath(std::string(300, 'D') + "\\X", &dir, nullptr, nullptr);
  EXPECT_EQ(dir.size(), 256u);
}

// "*.*" and "README.*" accept a name without a dot, while "*." accepts only such names. "?" must
// consume a character, so 'FILE?.BBS' misses 'file.bbs'. Case is folded for ASCII letters alone,
// hence the last pair: \xe9 does not match \xc9.
TEST(WildcardMatchTest, Table) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*.*", "README", true},        {"*.*", "a.txt", true},
      {"*.*", "archive.tar.gz", true}, {"*.MEC", "quillon.mec", true},
      {"*.MEC", "quillon.mecx", false}, {"*.MEC", "mec", false},
      {"FILES.BBS", "files.bbs", true}, {"FILE?.BBS", "file1.bbs", true},
      {"FILE?.BBS", "file.bbs", false}, {"*", "anything.at.all", true},
      {"READ.*", "README", false},      {"README.*", "README", true},
      {"*.", "README", true},           {"*.", "a.txt", false},
      {"*.*", ".", true},               {".", ".", true},
      {".", "..", false},               {"..", "..", true},
      {"A*B*C", "aXXbYYc", true},       {"A*B*C", "aXXbYY", false},
      {"\xe9*", "\xe9t\xe9", true},     {"\xe9*", "\xc9t\xe9", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Zero has no digits of its own, so (0, 0) gives an empty text and only the padding makes 'AAA'.
// 600 = 23 * 26 + 2 gives the digits X and C, padded to 'AXC'.
TEST(LetterCodeTest, Table) {
  struct Case { std::int32_t n; int min; const char* code; };
  const Case cases[] = {
      {0, 3, "AAA"},   {25, 0, "Z"},     {26, 0, "BA"},         {0, 0, ""},
      {600, 3, "AXC"}, {729405, 0, "BPNAB"}, {1, 5, "AAAAB"},
      {0, 12, "AAAAAAAAAA"},  // a string[10]
      {2147483647, 0, "GYTISYX"},
  };
  for (const auto& c : cases) EXPECT_EQ(LetterCode(c.n, c.min).str(), c.code) << c.n << "," << c.min;
  // The remainder keeps the sign: 'A' + (-1) is the character before 'A', which is '@'.
  EXPECT_EQ(LetterCode(-1, 1).str(), "@");  // Pascal's mod of a negative number
}

// The date half of 0x226570EF is 0x2265: year 17 after 1980, month 3, day 5. The time half is
// 0x70EF: hour 14, minute 7 and 15 units of two seconds. Seven bits of year end at 1980 + 127 =
// 2107, so dates outside the range are held at its ends instead of wrapping.
TEST(FileTimeTest, PackAndUnpack) {
  struct Case { FileDateTime t; std::uint32_t packed; };
  const Case cases[] = {
      {{1997, 3, 5, 14, 7, 31}, 0x226570EF},
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{1979, 12, 31, 23, 59, 59}, 0x00210000},   // before 1980: 1 January 1980
      {{1601, 1, 1, 0, 0, 0}, 0x00210000},
      {{2107, 12, 31, 23, 59, 59}, 0xFF9FBF7D},
      {{2108, 1, 1, 0, 0, 0}, 0xFF9FBF7D},        // after 2107: 31 December 2107 23:59:58
  };
  for (const auto& c : cases) EXPECT_EQ(PackFileTime(c.t), c.packed) << c.t.year;
  FileDateTime u = UnpackFileTime(0x226570EF);
  EXPECT_EQ(u.year, 1997);
  EXPECT_EQ(u.month, 3);
  EXPECT_EQ(u.day, 5);
  EXPECT_EQ(u.hour, 14);
  EXPECT_EQ(u.minute, 7);
  // 31 seconds were packed as 15 two-second units, so an odd second comes back one lower.
  EXPECT_EQ(u.second, 30);
  FileDateTime last = UnpackFileTime(0xFF9FBF7D);
  EXPECT_EQ(last.year, 2107);
  EXPECT_EQ(last.second, 58);
}

TEST(CommandLineTest, ArgumentTextIsRebuiltFromArgv) {
  const char* argv[] = {"quillon", "a.ctl", "b.mec", "/A", "%N %D", "plain", "say \"hi\""};
  SetCommandLine(7, const_cast<char**>(argv));
  // 'plain' gains quotes although it has no space, because from the third argument on only
  // switches and texts that already hold a quote stay bare.
  EXPECT_EQ(ArgumentText().str(), "a.ctl b.mec /A \"%N %D\" \"plain\" say \"hi\"");
  EXPECT_EQ(ArgumentCount(), 6);
  EXPECT_EQ(PositionalArgument(4), "%N %D");
  // Positions outside 1 to ArgumentCount() give an empty text, so callers need no range check of
  // their own.
  EXPECT_EQ(PositionalArgument(0), "");
  EXPECT_EQ(PositionalArgument(7), "");
  EXPECT_EQ(ArgumentWord(0), "quillon");
  EXPECT_EQ(ArgumentWord(4), "\"%N");
  // Words are cut at spaces even inside quotes, so "%N %D" counts as two and say "hi" as two: 8
  // words from 6 arguments.
  EXPECT_EQ(ArgumentWordCount(), 8);
}

TEST(CommandLineTest, ArgumentWordTable) {
  // The argument text '  a.ctl   b.mec /A' as the system would hold it.
  const char* argv[] = {"C:\\TOOLS\\QUILLON.EXE", "  a.ctl   b.mec /A"};
  // The whole text goes in as the first argument, which is never quoted, so its leading and
  // repeated spaces survive and test that a run of spaces makes no empty words.
  SetCommandLine(2, const_cast<char**>(argv));
  struct Case { int n; std::size_t max; const char* word; };
  const Case cases[] = {
      {1, 255, "a.ctl"}, {2, 255, "b.mec"}, {3, 255, "/A"}, {4, 255, ""}, {40, 255, ""},
      {2, 3, "b.m"},     {0, 255, "C:\\TOOLS\\QUILLON.EXE"}, {-5, 2, "C:"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentWord(c.n, c.max), c.word) << c.n;
  EXPECT_EQ(ArgumentWordCount(), 3);
  const char* tabbed[] = {"x", "a\tb", "c"};
  SetCommandLine(3, const_cast<char**>(tabbed));
  EXPECT_EQ(ArgumentWord(1), "a\tb");  // only the space separates words
  // The count decides, not the array: with argc 1 the later entries of `tabbed` are ignored.
  SetCommandLine(1, const_cast<char**>(tabbed));
  EXPECT_EQ(ArgumentText().str(), "");
  EXPECT_EQ(ArgumentWord(1), "");
}

using PathsTest = cwtest::DriveTest;

void SetModified(const std::string& path, long long epochSeconds) {
  using namespace std::chrono;
  // last_write_time takes a file_clock time, whose epoch need not be the Unix one, so the seconds
  // are converted from the system clock first.
  fs::last_write_time(path, file_clock::from_sys(sys_seconds{seconds{epochSeconds}}));
}

TEST_F(PathsTest, FindsWildcardMatchesWithSizesAndDates) {
  tree_.Write("cd/quillon.mec", "12345");
  tree_.Write("cd/README", "r");
  tree_.Write("cd/.hidden", "h");
  tree_.MakeDirs("cd/sub");
  SetModified(tree_.Path("cd/quillon.mec"), 857570851);  // 5 March 1997 14:07:31 UTC
  SetModified(tree_.Path("cd/README"), 100);              // 1970
  SetModified(tree_.Path("cd/.hidden"), 7258118400);       // 2200

  SearchRecord rec;
  FindFirstEntry("D:\\CD\\*.MEC", 0x21, rec);
  ASSERT_EQ(LastFindError(), 0);
  EXPECT_EQ(rec.name, "quillon.mec");
  EXPECT_EQ(rec.size, 5u);
  EXPECT_EQ(rec.packedTime, 0x226570EFu);
  EXPECT_EQ(rec.attribute, kAttrArchive);
  FindNextEntry(rec);
  EXPECT_NE(LastFindError(), 0);
  EndFind(rec);

  std::vector<std::string> names;
  // LastFindError is checked after the first lookup and after each next one, so a search without
  // matches never enters the body. The code is shared by the find operations, so another lookup
  // inside such a loop would overwrite it.
  for (FindFirstEntry("D:\\CD\\*.*", 0x37, rec); LastFindError() == 0; FindNextEntry(rec)) {
    names.push_back(rec.name);
    if (rec.name == "README") {
      EXPECT_EQ(rec.packedTime, 0x00210000u);
    }
    if (rec.name == ".hidden") {
      EXPECT_EQ(rec.packedTime, 0xFF9FBF7Du);
      // A leading dot in the host name is what makes an entry hidden.
      EXPECT_EQ(rec.attribute, kAttrHidden | kAttrArchive);
    }
    if (rec.name == "sub") {
      EXPECT_EQ(rec.attribute, kAttrDirectory);
      EXPECT_EQ(rec.size, 0u);
    }
  }
  EndFind(rec);
  // Entries come in byte order, with capitals before small letters: README precedes quillon.mec,
  // which an order that ignores case would reverse.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "README", "quillon.mec", "sub"}));

  // Plain files only: no hidden file, no directory, no "." and "..".
  names.clear();
  for (FindFirstEntry("d:/cd/*", 0x21, rec); LastFindError() == 0; FindNextEntry(rec)) names.push_back(rec.name);
  EXPECT_EQ(names, (std::vector<std::string>{"README", "quillon.mec"}));
}

TEST_F(PathsTest, DotEntriesOnlyBelowTheRoot) {
  tree_.Write("a.txt", "a");
  std::vector<std::string> names;
  SearchRecord rec;
  // The mask widens the search and does not narrow it: asking for directories with 0x10 still
  // returns the plain file.
  for (FindFirstEntry("D:\\*.*", 0x10, rec); LastFindError() == 0; FindNextEntry(rec)) names.push_back(rec.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt"}));
}

TEST_F(PathsTest, SizeIsHeldAt4GiB) {
  tree_.Write("huge.iso", "");
  fs::resize_file(tree_.Path("huge.iso"), 5'000'000'000ULL);  // sparse: costs no disk
  SearchRecord rec;
  FindFirstEntry("D:\\HUGE.ISO", kAttrAnyEntry, rec);
  ASSERT_EQ(LastFindError(), 0);
  // The field has 32 bits; without the limit 5,000,000,000 would wrap to 705,032,704.
  EXPECT_EQ(rec.size, 4294967295u);
}

TEST_F(PathsTest, ReadOnlyAttribute) {
  tree_.Write("ro.txt", "x");
  fs::permissions(tree_.Path("ro.txt"), fs::perms::owner_read | fs::perms::group_read);
  SearchRecord rec;
  // A mask of 0 still finds the file: the read-only and archive attributes need not be asked for.
  FindFirstEntry("D:\\RO.TXT", 0, rec);
  ASSERT_EQ(LastFindError(), 0);
  EXPECT_EQ(rec.attribute, kAttrReadOnly | kAttrArchive);
}

TEST_F(PathsTest, ExistenceTests) {
  tree_.Write("dir/file.txt", "x");
  tree_.Write("dir/.secret", "x");
  EXPECT_TRUE(NameExists("D:\\DIR"));
  EXPECT_FALSE(FileExists("D:\\DIR"));
  EXPECT_TRUE(FileExists("D:\\DIR\\FILE.TXT"));
  EXPECT_TRUE(FileExists("D:\\DIR\\.SECRET"));  // hidden files count
  EXPECT_TRUE(NameExists("D:\\DIR\\*.TXT"));
  EXPECT_FALSE(NameExists("D:\\DIR\\*.BBS"));
  EXPECT_FALSE(NameExists("D:\\NODIR\\*.*"));
  // 3 means that the way to the name is missing, be it a directory or the drive; 2 below means
  // that the directory is there but the name is not.
  EXPECT_EQ(LastFindError(), 3);
  EXPECT_FALSE(NameExists("Q:\\X"));
  EXPECT_EQ(LastFindError(), 3);
  EXPECT_FALSE(FileExists("D:\\DIR\\NONE.TXT"));
  EXPECT_EQ(LastFindError(), 2);
  // Only the first match counts: the directory "a" comes before "b.txt".
  tree_.MakeDirs("mixed/a");
  tree_.Write("mixed/b.txt", "x");
  EXPECT_FALSE(FileExists("D:\\MIXED\\*"));
}

TEST_F(PathsTest, LongNamesAreKeptWhole) {
  std::string longName = "A Very Long File Name For An HPFS Volume.description";
  tree_.Write("cd/" + longName, "x");
  SearchRecord rec;
  FindFirstEntry("D:\\CD\\*.*", 0x21, rec);
  ASSERT_EQ(LastFindError(), 0);
  EXPECT_EQ(rec.name, longName);
  // The lookup ignores letter case, yet the record returns the name as stored on the host, not as
  // asked for.
  FindFirstEntry("D:\\CD\\a very long file name for an hpfs volume.DESCRIPTION", 0x21, rec);
  ASSERT_EQ(LastFindError(), 0);
  EXPECT_EQ(rec.name, longName);
}

TEST_F(PathsTest, FindNextWithoutASearch) {
  SearchRecord rec;
  // A fresh record has a null `search`, which gives its own code, 6.
  FindNextEntry(rec);
  EXPECT_EQ(LastFindError(), 6);
}

// Drives C and D share one root here, and a path without a drive letter resolves on C. From
// C:\WORK, '..\..\..\x' reaches the root with the first '..' and stays there, giving 'C:\X'. A
// bare 'c:' becomes the current directory with a separator added.
TEST_F(PathsTest, ExpandPathOnATemporaryDriveC) {
  tree_.MakeDirs("work/sub");
  env_.Set("DOS_DRIVE_C", tree_.Root());
  fs::current_path(tree_.Path("work"));
  struct Case { const char* path; const char* expanded; };
  const Case cases[] = {
      {"c:\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"sub\\..\\x.txt", "C:\\WORK\\X.TXT"},
      {"c:", "C:\\WORK\\"},
      {"C:\\..\\X", "C:\\X"},
      {"C:\\A\\", "C:\\A\\"},
      {"C:\\A\\..", "C:\\"},
      {"..\\..\\..\\x", "C:\\X"},
      {"\\GAMES", "C:\\GAMES"},
      {"d:\\Cd\\list.txt", "D:\\CD\\LIST.TXT"},
      {"d:", "D:\\WORK\\"},  // drive D has the same root here
      {"caf\xe9", "C:\\WORK\\CAF\xe9"},  // only ASCII letters are folded
      {"a/b\\c", "C:\\WORK\\A\\B\\C"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPath(c.path), c.expanded) << c.path;
  // Unlike ExpandPath, CurrentDirectory keeps the host's letter case.
  EXPECT_EQ(CurrentDirectory(0), "C:\\work");
  EXPECT_EQ(LastFindError(), 0);
  EXPECT_EQ(CurrentDirectory(3), "C:\\work");
  fs::current_path(tree_.Root());
  EXPECT_EQ(CurrentDirectory(0), "C:\\");
  // At the root the separator is already present and is not doubled.
  EXPECT_EQ(ExpandPath("c:"), "C:\\");
  CurrentDirectory(17);  // Q: does not exist
  EXPECT_EQ(LastFindError(), 15);
}

TEST_F(PathsTest, ExpandPathWhenNoDriveHoldsTheWorkingDirectory) {
  tree_.MakeDirs("c-root");
  tree_.MakeDirs("elsewhere");
  env_.Set("DOS_DRIVE_C", tree_.Path("c-root"));
  // Drive D has to move too: rooted at the tree, it would hold `elsewhere` and the host-path
  // fallback would not be reached.
  env_.Set("DOS_DRIVE_D", tree_.Path("c-root"));
  fs::current_path(tree_.Path("elsewhere"));
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(CurrentDirectory(0), cwd);
  std::string upper;
  for (char c : cwd) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ExpandPath("x.txt"), upper + "/X.TXT");
  // The upper-cased host path still finds the directory, by letter case.
  tree_.Write("elsewhere/x.txt", "x");
  EXPECT_TRUE(FileExists(ExpandPath("x.txt")));
}

// The added separator follows the style of the path, "\" for 'C:\TMP' and "/" for '/tmp', and one
// already there is not doubled.
TEST_F(PathsTest, TempDirectory) {
  struct Case { const char* temp; const char* dir; };
  const Case cases[] = {{"C:\\TMP\\", "C:\\TMP\\"}, {"C:\\TMP", "C:\\TMP\\"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}};
  for (const auto& c : cases) {
    env_.Set("TEMP", c.temp);
    EXPECT_EQ(TempDirectory(), c.dir);
  }
  env_.Unset("TEMP");
  EXPECT_EQ(TempDirectory(), "");
}

TEST_F(PathsTest, UniqueScratchNameFromTheClock) {
  env_.Set("SOURCE_DATE_EPOCH", "852112800");  // 1 January 1997 10:00 UTC
  // BPNAB is the letter code of day number 729405, and AXC that of minute 600 (10 * 60).
  EXPECT_EQ(UniqueScratchName("C:\\TMP\\"), "C:\\TMP\\BPNABAXC");
  EXPECT_EQ(UniqueScratchName("D:\\"), "D:\\BPNABAXC");
  // A taken name: the next minute's name at once, instead of waiting for the clock
  // (which never changes under a fixed clock).
  tree_.Write("bpnabaxc", "taken");
  // The file is stored in small letters and still counts as taken, so minute 601 supplies the
  // name, ending in D instead of C.
  EXPECT_EQ(UniqueScratchName("D:\\"), "D:\\BPNABAXD");
  EXPECT_EQ(UniqueScratchName(""), "BPNABAXC");
}

TEST_F(PathsTest, ProgramDirectoryAndProgramFiles) {
  tree_.Write("tools/x", "#!");
  tree_.Write("tools/y.exe", "MZ");
  // This decoy in the current directory would be picked if a bare argv[0] were looked up there as
  // well as on PATH.
  tree_.Write("work/x", "not this one");
  fs::current_path(tree_.Path("work"));
  env_.Set("PATH", "/nonexistent:" + tree_.Path("tools"));

  struct Case { const char* argv0; std::string dir; };
  const Case cases[] = {
      {"..\\X.EXE", "..\\"},
      {"./cordwain", "./"},
      {"C:\\TOOLS\\X.EXE", "C:\\TOOLS\\"},
      {"x", tree_.Path("tools") + "/"},  // a bare name: PATH only, as the shell found it
      {"y", tree_.Path("tools") + "/"},  // DOS program extensions are tried too
  };
  for (const auto& c : cases) {
    char* argv[] = {const_cast<char*>(c.argv0)};
    // ProgramDirectory works from the stored argv[0], so each case has to set the command line
    // before asking.
    SetCommandLine(1, argv);
    EXPECT_EQ(ProgramDirectory().str(), c.dir) << c.argv0;
  }
  // Not found anywhere: the running executable's directory.
  char* argv[] = {const_cast<char*>("no-such-program")};
  SetCommandLine(1, argv);
  std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ProgramDirectory().str(), exeDir);

  // FindProgramFile searches the current directory first, as DOS does.
  EXPECT_EQ(FindProgramFile("X"), CurrentDirectory(0) + "\\X");
  // The result is the name as asked plus the extension tried, so it reads Y.EXE although the file
  // on disk is y.exe.
  EXPECT_EQ(FindProgramFile("Y"), tree_.Path("tools") + "/Y.EXE");
  EXPECT_EQ(FindProgramFile("nothing"), "");
  EXPECT_EQ(SearchFileOnPath("y.exe", "D:\\NONE;D:\\TOOLS"), "D:\\TOOLS\\y.exe");
  EXPECT_EQ(SearchFileOnPath("y.exe", "D:\\NONE"), "");
  EXPECT_EQ(SearchFileOnPath("tools", "D:\\"), "");  // a directory is no file
  // A pattern is refused even though y.exe would match it, since the result must name one file.
  EXPECT_EQ(SearchFileOnPath("*.exe", "D:\\TOOLS"), "");
}

TEST_F(PathsTest, EnvironmentValue) {
  env_.Set("CW_SOME_VALUE", "x y");
  EXPECT_STREQ(EnvironmentValue("CW_SOME_VALUE"), "x y");
  EXPECT_EQ(EnvironmentValue("CW_NOT_SET_AT_ALL"), nullptr);
  // A null name is accepted and answered like a variable that is not set.
  EXPECT_EQ(EnvironmentValue(nullptr), nullptr);
}

}  // namespace
}  // namespace cw
