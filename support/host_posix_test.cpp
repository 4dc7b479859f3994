// The host layer on real temporary trees: drives, letter case, error codes, hostile paths.
#include "support/host.h"
#include "support/host_outputs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/dir_scanner.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "testing/host_fixture.h"

namespace cw::host {
namespace {

using cw::DirectoryScanner;
using cw::SearchRecord;
using HostTest = cwtest::DriveTest;

std::string ReadAll(const std::string& dosPath, int* code) {
  int fd = -1;
  *code = OpenRead(dosPath, &fd);
  if (*code) return "";
  std::string out;
  char buf[256];
  for (long n; (n = ReadBytes(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  CloseFile(fd);
  return out;
}

int WriteFile(const std::string& dosPath, const std::string& bytes) {
  int fd = -1;
  if (int code = CreateOrTruncateFile(dosPath, &fd)) return code;
  int code = WriteBytes(fd, bytes.data(), bytes.size());
  int closed = CloseFile(fd);
  return code ? code : closed;
}

TEST(CodeFromErrnoTest, MapsHostErrorsOntoProgramCodes) {
  struct Case { int err; Call call; bool missingDir; int code; };
  const Case cases[] = {
      {ENOENT, Call::kOpenRead, false, 2},  {ENOENT, Call::kOpenRead, true, 3},
      {ENOTDIR, Call::kOpenRead, false, 3}, {ENAMETOOLONG, Call::kCreate, false, 3},
      {EACCES, Call::kOpenRead, false, 5},  {EPERM, Call::kDelete, false, 5},
      {EROFS, Call::kCreate, false, 5},     {EISDIR, Call::kOpenRead, false, 5},
      {EEXIST, Call::kMakeDir, false, 5},   {EMFILE, Call::kOpenRead, false, 4},
      {ENFILE, Call::kCreate, false, 4},    {ENOSPC, Call::kWrite, false, 101},
      {EIO, Call::kRead, false, 100},       {EIO, Call::kWrite, false, 101},
      {EIO, Call::kClose, false, 101},      {EFBIG, Call::kWrite, false, 101},
      {0, Call::kRead, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodeFromErrno(c.err, c.call, c.missingDir), c.code) << "errno " << c.err;
}

TEST_F(HostTest, UpperCasePathFindsMixedCaseFiles) {
  tree_.Write("os2/util/files.bbs", "list");
  EXPECT_EQ(MapPath("D:\\OS2\\UTIL\\FILES.BBS").path, tree_.Path("os2/util/files.bbs"));
  EXPECT_EQ(MapPath("d:/Os2/uTIL/Files.Bbs").path, tree_.Path("os2/util/files.bbs"));
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\OS2\\UTIL\\FILES.BBS", &code), "list");
  EXPECT_EQ(code, 0);
}

TEST_F(HostTest, SeekReadMovesTheReadingPosition) {
  ASSERT_EQ(WriteFile("D:\\DATA.BIN", "0123456789"), 0);
  int fd = -1;
  ASSERT_EQ(OpenRead("D:\\DATA.BIN", &fd), 0);
  char buf[4];
  const struct { std::uint64_t at; std::string read; } steps[] = {{6, "6789"}, {1, "1234"}, {10, ""}, {99, ""}, {0, "0123"}};
  for (const auto& step : steps) {
    ASSERT_EQ(SeekRead(fd, step.at), 0) << step.at;
    long n = ReadBytes(fd, buf, sizeof buf);
    ASSERT_GE(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), step.read) << step.at;
  }
  EXPECT_EQ(CloseFile(fd), 0);
}

TEST_F(HostTest, ExactNameWinsOverCaseVariants) {
  tree_.Write("Files.bbs", "mixed");
  tree_.Write("files.bbs", "lower");
  tree_.Write("FILES.BBS", "upper");
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\files.bbs", &code), "lower");
  EXPECT_EQ(ReadAll("D:\\Files.bbs", &code), "mixed");
  // No exact match: the first case variant in byte order.
  EXPECT_EQ(ReadAll("D:\\fILES.BBS", &code), "upper");
}

TEST_F(HostTest, CreatingReplacesTheCaseVariantThatExists) {
  tree_.Write("max/filearea.ctl", "old");
  EXPECT_EQ(WriteFile("D:\\MAX\\FILEAREA.CTL", "new"), 0);
  EXPECT_EQ(tree_.Read("max/filearea.ctl"), "new");
  EXPECT_FALSE(tree_.Exists("max/FILEAREA.CTL"));
  EXPECT_FALSE(tree_.Exists("MAX"));
}

// Regression: both programs replace an output by deleting it and creating it again,
// and the new file took the program's spelling, so the sysop's 'filearea.ctl' became
// 'FILEAREA.CTL'.
TEST_F(HostTest, ReplacingByDeleteAndCreateKeepsTheSpellingOnDisk) {
  tree_.Write("max/filearea.ctl", "old");
  tree_.Write("max/Quillon.Mec", "old");
  for (const char* name : {"D:\\MAX\\FILEAREA.CTL", "D:\\max\\quillon.mec"}) {
    ASSERT_EQ(RemoveFile(name), 0) << name;
    EXPECT_EQ(WriteFile(name, "new"), 0) << name;
  }
  EXPECT_EQ(tree_.Read("max/filearea.ctl"), "new");
  EXPECT_EQ(tree_.Read("max/Quillon.Mec"), "new");
  EXPECT_FALSE(tree_.Exists("max/FILEAREA.CTL"));
  EXPECT_FALSE(tree_.Exists("max/quillon.mec"));
  // Only the directory the name was deleted from remembers it.
  tree_.MakeDirs("other");
  EXPECT_EQ(WriteFile("D:\\OTHER\\FILEAREA.CTL", "x"), 0);
  EXPECT_TRUE(tree_.Exists("other/FILEAREA.CTL"));
}

TEST_F(HostTest, NewNamesKeepTheProgramsSpelling) {
  tree_.MakeDirs("out");
  EXPECT_EQ(WriteFile("D:\\OUT\\FileArea.On", "x"), 0);
  EXPECT_TRUE(tree_.Exists("out/FileArea.On"));
  EXPECT_EQ(MakeDir("D:\\OUT\\CD-ROM\\"), 0);
  EXPECT_TRUE(tree_.Exists("out/CD-ROM"));
}

TEST_F(HostTest, MissingThingsGiveTheirCodes) {
  tree_.Write("dir/file.txt", "x");
  int fd = -1;
  struct Case { const char* path; int code; };
  const Case cases[] = {
      {"Q:\\X.TXT", 3},              // no DOS_DRIVE_Q: the drive does not exist
      {"D:\\DIR\\NONE.TXT", 2},      // file missing
      {"D:\\NODIR\\FILE.TXT", 3},    // directory on the way missing
      {"D:\\DIR\\FILE.TXT\\X", 3},   // a file where a directory should be
      {"D:\\DIR", 5},                // a directory opened as a file
      {"D:\\", 5},                   // the root too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenRead(c.path, &fd), c.code) << c.path;
    EXPECT_EQ(fd, -1) << c.path;
  }
  EXPECT_EQ(MapPath("Q:\\X.TXT").code, 3);
  EXPECT_EQ(CreateOrTruncateFile("D:\\NODIR\\NEW.TXT", &fd), 3);
  EXPECT_EQ(CreateOrTruncateFile("Q:\\NEW.TXT", &fd), 3);
  EXPECT_EQ(CreateOrTruncateFile("D:\\DIR", &fd), 5);
  EXPECT_EQ(RemoveFile("D:\\DIR\\NONE.TXT"), 2);
  EXPECT_EQ(RemoveFile("D:\\DIR"), 5);
  EXPECT_EQ(MakeDir("D:\\DIR"), 5);
  EXPECT_EQ(MakeDir("D:\\DIR\\FILE.TXT"), 5);
  EXPECT_EQ(MakeDir("D:\\NODIR\\SUB"), 3);
}

TEST_F(HostTest, FifoIsRefusedAndNeverOpened) {
  ASSERT_EQ(mkfifo(tree_.Path("pipe").c_str(), 0644), 0);
  int fd = -1;
  // Opening a FIFO without a writer would block for ever.
  EXPECT_EQ(OpenRead("D:\\PIPE", &fd), 5);
  EXPECT_EQ(CreateOrTruncateFile("D:\\PIPE", &fd), 5);
  EXPECT_EQ(RemoveFile("D:\\PIPE"), 5);
  struct stat st {};
  EXPECT_EQ(stat(tree_.Path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::uint64_t size = 1;
  EXPECT_EQ(FileSize("D:\\PIPE", &size), 5);
}

TEST_F(HostTest, FifoIsASystemEntryThatPlainSearchesSkip) {
  tree_.MakeDirs("cd");
  ASSERT_EQ(mkfifo(tree_.Path("cd/pipe").c_str(), 0644), 0);
  tree_.Write("cd/files.bbs", "x");
  SearchRecord rec;
  FindFirstEntry("D:\\CD\\PIPE", kAttrAnyEntry, rec);
  ASSERT_EQ(LastFindError(), 0);
  EXPECT_EQ(rec.attribute & (kAttrSystem | kAttrArchive | kAttrDirectory), kAttrSystem);
  EXPECT_TRUE(NameExists("D:\\CD\\PIPE"));
  EXPECT_TRUE(FileExists("D:\\CD\\PIPE"));
  FindFirstEntry("D:\\CD\\PIPE", 0x21, rec);
  EXPECT_NE(LastFindError(), 0);
  DirectoryScanner plain("D:\\CD\\*.*", 0x21, false);
  ASSERT_EQ(plain.Count(), 1);
  EXPECT_STREQ(plain.EntryName(0), "files.bbs");
  DirectoryScanner all("D:\\CD\\*.*", 0x37, false);
  EXPECT_EQ(all.Count(), 4);  // ".", "..", files.bbs, pipe
}

TEST_F(HostTest, ReadOnlyFileIsNeitherDeletedNorReplaced) {
  tree_.Write("keep.ctl", "x");
  ASSERT_EQ(chmod(tree_.Path("keep.ctl").c_str(), 0444), 0);
  EXPECT_EQ(RemoveFile("D:\\KEEP.CTL"), 5);
  EXPECT_TRUE(tree_.Exists("keep.ctl"));
  int fd = -1;
  EXPECT_EQ(CreateOrTruncateFile("D:\\KEEP.CTL", &fd), 5);  // also for root, who could write it
  EXPECT_EQ(tree_.Read("keep.ctl"), "x");
  tree_.Write("gone.txt", "x");
  EXPECT_EQ(RemoveFile("D:\\GONE.TXT"), 0);
  EXPECT_FALSE(tree_.Exists("gone.txt"));
}

TEST_F(HostTest, InjectedFailuresHitTheNthCall) {
  int fd = -1;
  ASSERT_EQ(CreateOrTruncateFile("D:\\OUT.TXT", &fd), 0);
  FailNthCall(Call::kWrite, 2, ENOSPC);
  EXPECT_EQ(WriteBytes(fd, "a", 1), 0);
  EXPECT_EQ(WriteBytes(fd, "b", 1), 101);
  EXPECT_EQ(WriteBytes(fd, "c", 1), 0);
  EXPECT_EQ(CloseFile(fd), 0);
  EXPECT_EQ(tree_.Read("OUT.TXT"), "ac");
  FailNthCall(Call::kOpenRead, 1, EMFILE);
  EXPECT_EQ(OpenRead("D:\\OUT.TXT", &fd), 4);
  FailNthCall(Call::kRead, 1, EIO);
  ASSERT_EQ(OpenRead("D:\\OUT.TXT", &fd), 0);
  char buf[4];
  EXPECT_EQ(ReadBytes(fd, buf, sizeof buf), -100);
  CloseFile(fd);
  FailNthCall(Call::kCreate, 1, EACCES);
  EXPECT_EQ(CreateOrTruncateFile("D:\\X.TXT", &fd), 5);
  FailNthCall(Call::kMakeDir, 1, ENOSPC);
  EXPECT_EQ(MakeDir("D:\\NEWDIR"), 101);
  FailNthCall(Call::kDelete, 1, EROFS);
  EXPECT_EQ(RemoveFile("D:\\OUT.TXT"), 5);
  ClearInjectedFailures();
  FailNthCall(Call::kWrite, 1, ENOSPC);
  ClearInjectedFailures();
  ASSERT_EQ(CreateOrTruncateFile("D:\\OUT.TXT", &fd), 0);
  EXPECT_EQ(WriteBytes(fd, "z", 1), 0);
  CloseFile(fd);
}

TEST_F(HostTest, HostilePathsStayOnTheirDriveAndNeverCrash) {
  tree_.Write("cd/list.txt", "x");
  // ".." never climbs above the drive's root, as on DOS.
  EXPECT_EQ(MapPath("D:\\..\\..\\..\\CD\\LIST.TXT").path, tree_.Path("cd/list.txt"));
  EXPECT_EQ(MapPath("D:\\CD\\..\\..\\CD\\.\\LIST.TXT").path, tree_.Path("cd/list.txt"));
  std::string escaped = MapPath("D:\\..\\..\\etc\\passwd").path;
  EXPECT_EQ(escaped.rfind(tree_.Root() + "/", 0), 0u) << escaped;
  int fd = -1;
  EXPECT_EQ(OpenRead("D:\\..\\..\\etc\\passwd", &fd), 3);

  std::string longName(300, 'A');
  EXPECT_EQ(OpenRead("D:\\" + longName, &fd), 3);
  EXPECT_EQ(OpenRead("D:\\" + longName + "\\X", &fd), 3);
  EXPECT_EQ(CreateOrTruncateFile("D:\\CD\\" + longName, &fd), 3);
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "\\ABCDEFGH";
  EXPECT_NE(OpenRead("D:" + deep, &fd), 0);

  // Bytes above 127 are names like any other; letter case folds only ASCII.
  std::string high = "caf\xe9.txt";
  tree_.Write(high, "e");
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\CAF\xe9.TXT", &code), "e");
  EXPECT_EQ(ReadAll("D:\\CAF\xc9.TXT", &code), "");
  EXPECT_EQ(code, 2);

  // A path is zero-terminated on DOS: what follows a 0 byte is not part of it.
  EXPECT_EQ(MapPath(std::string("D:\\CD\\LIST.TXT\0junk", 19)).path, tree_.Path("cd/list.txt"));
  EXPECT_EQ(MapPath("").code, 0);
}

// A CD tree with links of every kind: a file and a directory linked off the drive, a
// link within it that leads to one going off it, a relative link climbing above the
// root, a dangling link, and links that stay on the drive.
class DriveLinkTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    outside_.Write("secret.txt", "host file");
    outside_.Write("private/id_ed25519", "key");
    outside_.Write("private/passwords.kdbx", "vault");
    tree_.Write("inside.txt", "cd file");
    tree_.Write("os2/real/list.zip", "zip");
    Link(outside_.Path("secret.txt"), "files.bbs");
    Link(tree_.Path("inside.txt"), "other.bbs");
    Link(outside_.Path("private"), "os2/util");
    Link("real", "os2/inner");
    Link(outside_.Path("private"), "os2/real/escape");
    Link("../../..", "os2/real/up");
    Link(tree_.Path("nothing-here"), "dangling.bbs");
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), tree_.Path(name).c_str()), 0) << name;
  }
  /// The names a search finds, in order, or the code when it finds none.
  std::string Found(const std::string& pattern) {
    std::vector<DirEntry> out;
    int code = FindEntries(pattern, kAttrAnyEntry, &out);
    if (code) return "code " + std::to_string(code);
    std::string names;
    for (const auto& e : out) names += e.name + " ";
    return names;
  }

  cwtest::TempTree outside_;
};

// Regression: only opening refused a link off the CD (with code 5); the find
// operations, the size lookup and the scanner followed it, so a CD directory linked to
// a private host directory got its names, sizes and dates into the lists.
TEST_F(DriveLinkTest, WhatALinkLeadsToOffTheDriveIsAbsentForEveryRead) {
  const std::string up = "D:\\OS2\\REAL\\UP\\" + std::filesystem::path(outside_.Root()).filename().string();
  struct Case {
    std::string path;
    int code;  // of opening, finding and the size lookup alike
  };
  const Case cases[] = {
      // Links off the drive: the name itself (2), a directory on the way (3).
      {"D:\\FILES.BBS", 2},
      {"D:\\DANGLING.BBS", 2},
      {"D:\\OS2\\UTIL\\ID_ED25519", 3},
      {"D:\\OS2\\INNER\\ESCAPE\\ID_ED25519", 3},
      {up + "\\SECRET.TXT", 3},
      // Links that stay on the drive are followed.
      {"D:\\OTHER.BBS", 0},
      {"D:\\OS2\\INNER\\LIST.ZIP", 0},
  };
  for (const auto& c : cases) {
    int fd = -1;
    int code = OpenRead(c.path, &fd);
    if (fd >= 0) CloseFile(fd);
    EXPECT_EQ(code, c.code) << "open " << c.path;
    std::vector<DirEntry> out;
    EXPECT_EQ(FindEntries(c.path, kAttrAnyEntry, &out), c.code) << "find " << c.path;
    EXPECT_EQ(out.size(), c.code ? 0u : 1u) << "find " << c.path;
    std::uint64_t size = 0;
    EXPECT_EQ(FileSize(c.path, &size), c.code) << "size " << c.path;
  }
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\OTHER.BBS", &code), "cd file");

  // Searches with wildcards, and the scanner built on them.
  EXPECT_EQ(Found("D:\\*.*"), "inside.txt os2 other.bbs ");
  EXPECT_EQ(Found("D:\\OS2\\*.*"), ". .. inner real ");
  EXPECT_EQ(Found("D:\\OS2\\REAL\\*.*"), ". .. list.zip ");
  EXPECT_EQ(Found("D:\\OS2\\UTIL\\*.*"), "code 3");
  EXPECT_EQ(Found("D:\\OS2\\INNER\\ESCAPE\\*.*"), "code 3");
  EXPECT_EQ(DirectoryScanner("D:\\OS2\\UTIL\\*.*", kAttrAnyEntry, true).Count(), 0);
  EXPECT_EQ(DirectoryScanner("D:\\OS2\\INNER\\*.*", 0, true).Count(), 1);
}

TEST_F(DriveLinkTest, TheRuleBelongsToTheDrive) {
  // The same link named by its host path is on no drive but the host's own root.
  int code = -1;
  EXPECT_EQ(ReadAll(tree_.Path("files.bbs"), &code), "host file");
  // A drive whose root is itself a link keeps the files below it.
  std::filesystem::create_directory_symlink(tree_.Root(), outside_.Path("cd-link"));
  env_.Set("DOS_DRIVE_E", outside_.Path("cd-link"));
  EXPECT_EQ(ReadAll("E:\\OS2\\INNER\\LIST.ZIP", &code), "zip");
  EXPECT_EQ(ReadAll("E:\\FILES.BBS", &code), "");
  EXPECT_EQ(code, 2);
  // The working directory on the drive: relative and rooted names follow its rule.
  std::filesystem::current_path(tree_.Path("os2"));
  EXPECT_EQ(ReadAll("INNER\\LIST.ZIP", &code), "zip");
  EXPECT_EQ(ReadAll("UTIL\\ID_ED25519", &code), "");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadAll("\\FILES.BBS", &code), "");
  EXPECT_EQ(code, 2);
}

TEST_F(HostTest, LookupCosts) {
  tree_.Write("cd/os2/files.bbs", "x");
  auto stats = [](auto&& lookup) {
    std::uint64_t before = StatCallCount();
    lookup();
    return StatCallCount() - before;
  };
  std::vector<DirEntry> out;
  // An exact name: one stat, no listing; a find on a drive then takes the status it
  // reports in one call that holds the drive's link rule.
  EXPECT_EQ(stats([&] { FindEntries("D:\\cd\\os2\\files.bbs", kAttrAnyEntry, &out); }), 2u);
  EXPECT_EQ(stats([&] { MapPath("D:\\cd\\os2\\files.bbs"); }), 1u);
  // Only the last name differs: the exact path, its parent, the name found, the held stat.
  EXPECT_EQ(stats([&] { FindEntries("D:\\cd\\os2\\FILES.BBS", kAttrAnyEntry, &out); }), 4u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "files.bbs");
}

TEST_F(HostTest, ResolvedDirectoriesAreRemembered) {
  tree_.Write("cd/games/a.zip", "a");
  tree_.Write("cd/games/b.zip", "b");
  auto stats = [](auto&& lookup) {
    std::uint64_t before = StatCallCount();
    lookup();
    return StatCallCount() - before;
  };
  ASSERT_EQ(MapPath("D:\\CD\\GAMES\\A.ZIP").path, tree_.Path("cd/games/a.zip"));
  // The directory as spelt is remembered: its spelling on disk, and as its index lists no
  // "B.ZIP", the directory (still as indexed) and the name found.
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\CD\\GAMES\\B.ZIP").path, tree_.Path("cd/games/b.zip")); }), 2u);
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\CD\\GAMES\\").path, tree_.Path("cd/games")); }), 1u);
  // A remembered directory that is gone is matched again.
  std::filesystem::rename(tree_.Path("cd/games"), tree_.Path("cd/old"));
  tree_.Write("cd/Games/a.zip", "new");
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\CD\\GAMES\\A.ZIP", &code), "new");
}

// A name that an index held lists in another spelling, or not at all, is not stat'ed as
// spelt first; what changed on disk since the listing still shows.
TEST_F(HostTest, NamesTheIndexListsOtherwiseCostNoFailingStat) {
  tree_.Write("cd/games/a.zip", "a");
  tree_.MakeDirs("out");
  auto stats = [](auto&& lookup) {
    std::uint64_t before = StatCallCount();
    lookup();
    return StatCallCount() - before;
  };
  ASSERT_EQ(MapPath("D:\\CD\\GAMES\\A.ZIP").code, 0);
  ASSERT_EQ(MapPath("D:\\out\\X").code, 0);
  // The directory and the name found; the directory alone for a name not there.
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\cd\\games\\A.ZIP").path, tree_.Path("cd/games/a.zip")); }), 2u);
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\out\\NEW.BBS").path, tree_.Path("out/NEW.BBS")); }), 1u);
  // Another process made the exact spelling: it wins over the one listed before.
  tree_.Write("cd/games/A.ZIP", "theirs");
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\cd\\games\\A.ZIP", &code), "theirs");
  EXPECT_EQ(MapPath("D:\\out\\NEW.BBS").code, 0);
  tree_.Write("out/NEW.BBS", "n");
  EXPECT_EQ(ReadAll("D:\\out\\NEW.BBS", &code), "n");
  // A directory on the way, indexed as spelt, renamed to another spelling.
  std::filesystem::rename(tree_.Path("cd/games"), tree_.Path("cd/GAMES"));
  EXPECT_EQ(MapPath("D:\\cd\\games\\a.zip").path, tree_.Path("cd/GAMES/a.zip"));
  EXPECT_EQ(ReadAll("D:\\cd\\games\\a.zip", &code), "a");
}

TEST_F(HostTest, CaseLookupsListADirectoryOnce) {
  for (int i = 0; i < 50; ++i) tree_.Write("big/file" + std::to_string(i) + ".dat", "x");
  ForgetDirectory("");
  std::uint64_t before = DirectoryListingCount();
  // Exact names cost a stat each and no listing.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(MapPath("D:/big/file" + std::to_string(i) + ".dat").code, 0);
  EXPECT_EQ(DirectoryListingCount(), before);
  // Case-differing names list the root and "big" once, then reuse the index.
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(MapPath("D:\\BIG\\FILE" + std::to_string(i) + ".DAT").path, tree_.Path("big/file" + std::to_string(i) + ".dat"));
  EXPECT_EQ(DirectoryListingCount(), before + 2);
}

// A bound of the index's names for one test, put back however the test ends.
struct NameLimit {
  explicit NameLimit(std::size_t names) { SetIndexedNameLimit(names); }
  ~NameLimit() { SetIndexedNameLimit(0); }
};

// The index holds a bounded number of names: past it, the directory used least
// recently is listed again, and only that one.
TEST_F(HostTest, IndexDropsTheLeastRecentlyUsedDirectoryOnly) {
  for (const char* d : {"a", "b", "c"})
    for (const char* f : {"f1.txt", "f2.txt", "f3.txt"}) tree_.Write(std::string(d) + "/" + f, "x");
  ForgetDirectory("");
  NameLimit limit(10);  // room for two directories of three names
  auto listings = [](const char* dosPath) {
    std::uint64_t before = DirectoryListingCount();
    EXPECT_EQ(MapPath(dosPath).code, 0) << dosPath;
    return DirectoryListingCount() - before;
  };
  EXPECT_EQ(listings("D:\\A\\F1.TXT"), 2u);  // the root (pinned as a drive root) and "a"
  EXPECT_EQ(listings("D:\\B\\F1.TXT"), 1u);
  EXPECT_EQ(listings("D:\\A\\F2.TXT"), 0u);  // "a" is now the most recent
  EXPECT_EQ(listings("D:\\C\\F1.TXT"), 1u);  // drops "b", the least recent
  EXPECT_EQ(listings("D:\\A\\F3.TXT"), 0u);
  EXPECT_EQ(listings("D:\\C\\F2.TXT"), 0u);
  EXPECT_EQ(listings("D:\\B\\F2.TXT"), 1u);  // listed again; drops "a"
  EXPECT_EQ(listings("D:\\C\\F3.TXT"), 0u);
}

// The directories the program writes into stay indexed for the run, however many other
// directories pass through the index and however wide they are.
TEST_F(HostTest, DirectoriesWrittenIntoArePinnedInTheIndex) {
  for (int i = 0; i < 20; ++i) tree_.Write("cd/d" + std::to_string(i) + "/files.bbs", "x");
  tree_.MakeDirs("out");
  ForgetDirectory("");
  NameLimit limit(4);
  ASSERT_EQ(WriteFile("D:\\OUT\\FIRST.BBS", "x"), 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(MapPath("D:\\CD\\D" + std::to_string(i) + "\\FILES.BBS").code, 0);
    std::uint64_t before = DirectoryListingCount();
    ASSERT_EQ(WriteFile("D:\\OUT\\" + std::to_string(i) + ".BBS", "x"), 0);
    EXPECT_EQ(MapPath("D:\\OUT\\first.bbs").path, tree_.Path("out/FIRST.BBS"));
    EXPECT_EQ(DirectoryListingCount(), before) << i;
  }
}

TEST_F(HostTest, WritingIntoADirectoryRenewsItsIndex) {
  tree_.MakeDirs("out");
  int fd = -1;
  EXPECT_EQ(OpenRead("D:\\OUT\\NEW.TXT", &fd), 2);  // indexes "out" without the file
  ASSERT_EQ(WriteFile("D:\\out\\new.txt", "n"), 0);
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\OUT\\NEW.TXT", &code), "n");
  ASSERT_EQ(RemoveFile("D:\\OUT\\NEW.TXT"), 0);
  EXPECT_EQ(OpenRead("D:\\OUT\\NEW.TXT", &fd), 2);
  ASSERT_EQ(MakeDir("D:\\out\\sub"), 0);
  EXPECT_EQ(MapPath("D:\\OUT\\SUB\\X").path, tree_.Path("out/sub/X"));
}

TEST_F(HostTest, OwnWritesKeepTheIndexWithoutListingAgain) {
  tree_.MakeDirs("out");
  ForgetDirectory("");
  std::uint64_t before = DirectoryListingCount();
  // As a run replaces its outputs: delete (the name is not there), create, next name.
  for (int i = 0; i < 200; ++i) {
    std::string name = "D:\\OUT\\" + std::to_string(i) + ".BBS";
    ASSERT_EQ(RemoveFile(name), 2);
    ASSERT_EQ(WriteFile(name, "x"), 0);
  }
  ASSERT_EQ(MakeDir("D:\\OUT\\SUB"), 0);
  int fd = -1;
  ASSERT_EQ(CreateNewFile("D:\\OUT\\STAGED.TMP", &fd), 0);
  CloseFile(fd);
  ASSERT_EQ(RenameFile("D:\\OUT\\STAGED.TMP", "D:\\OUT\\FINAL.CTL"), 0);
  EXPECT_EQ(DirectoryListingCount(), before + 2);  // the root and "out", once each
  EXPECT_EQ(MapPath("D:\\OUT\\final.ctl").path, tree_.Path("out/FINAL.CTL"));
  EXPECT_EQ(OpenRead("D:\\OUT\\staged.tmp", &fd), 2);
  // Another process's file shows as soon as the directory changes under the index.
  tree_.Write("out/theirs.txt", "t");
  EXPECT_EQ(MapPath("D:\\OUT\\THEIRS.TXT").path, tree_.Path("out/theirs.txt"));
}

// The locked output directory: its look-ups take the listing and the program's own
// changes as they are, without a stat each; another program's file there shows only once
// it is listed again (the commit does that before it looks at the final names).
TEST_F(HostTest, TrustedListingCostsNoStatUntilListedAgain) {
  tree_.MakeDirs("out");
  tree_.Write("out/old.bbs", "o");
  ForgetDirectory("");
  TrustListingOf("D:\\OUT\\");
  auto stats = [](auto&& lookup) {
    std::uint64_t before = StatCallCount();
    lookup();
    return StatCallCount() - before;
  };
  int fd = -1;
  ASSERT_EQ(CreateNewFile("D:\\OUT\\MADE.TMP", &fd), 0);
  CloseFile(fd);
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\OUT\\NEW.BBS").path, tree_.Path("out/NEW.BBS")); }), 0u);
  EXPECT_EQ(stats([&] { EXPECT_EQ(MapPath("D:\\OUT\\made.tmp").path, tree_.Path("out/MADE.TMP")); }), 1u);
  EXPECT_EQ(MapPath("D:\\OUT\\OLD.BBS").path, tree_.Path("out/old.bbs"));
  tree_.Write("out/theirs.txt", "t");
  EXPECT_EQ(MapPath("D:\\OUT\\THEIRS.TXT").path, tree_.Path("out/THEIRS.TXT"));
  ListAgain("D:\\OUT\\");
  EXPECT_EQ(MapPath("D:\\OUT\\THEIRS.TXT").path, tree_.Path("out/theirs.txt"));
  EXPECT_EQ(stats([&] { MapPath("D:\\OUT\\OTHER.BBS"); }), 0u);  // trusted again from that listing on
}

// A file opened for reading is not stat'ed first: as spelt on disk it costs the open
// alone, in another letter case the look at its directory's index too. One that is not
// there, or no plain file, still gets its own code.
TEST_F(HostTest, OpeningAListedNameCostsNoStat) {
  tree_.Write("cd/games/files.bbs", "x");
  tree_.MakeDirs("cd/games/sub");
  int code = -1;
  ASSERT_EQ(ReadAll("D:\\CD\\GAMES\\FILES.BBS", &code), "x");
  for (auto [path, stats] : {std::pair{"D:\\cd\\games\\files.bbs", 0u}, std::pair{"D:\\CD\\GAMES\\FILES.BBS", 1u}}) {
    std::uint64_t before = StatCallCount();
    EXPECT_EQ(ReadAll(path, &code), "x");
    EXPECT_EQ(StatCallCount() - before, stats) << path;
  }
  int fd = -1;
  EXPECT_EQ(OpenRead("D:\\CD\\GAMES\\SUB", &fd), 5);
  EXPECT_EQ(OpenRead("D:\\CD\\GAMES\\NONE.BBS", &fd), 2);
  EXPECT_EQ(OpenRead("D:\\CD\\NONE\\FILES.BBS", &fd), 3);
  std::filesystem::remove(tree_.Path("cd/games/files.bbs"));
  EXPECT_EQ(OpenRead("D:\\CD\\GAMES\\FILES.BBS", &fd), 2);  // gone since it was listed
}

// The files a signal removes: thousands in one directory (more than one block of the
// compact slots), a leaf too long for a slot, and the ones kept, in a child that a
// SIGTERM ends.
TEST_F(HostTest, SignalRemovesEveryRegisteredFileButTheKeptOnes) {
  tree_.MakeDirs("out");
  const std::string dir = tree_.Path("out");
  const std::string longLeaf = std::string(40, 'L') + ".tmp";
  constexpr int kFiles = 5000;
  auto leaf = [](int i) { return ".cordwain-" + std::to_string(10000000 + i) + ".tmp"; };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kFiles; ++i) {
      tree_.Write("out/" + leaf(i), "x");
      std::size_t number = RemoveMadeFileOnSignal(dir, leaf(i));
      if (i % 7 == 0) KeepOnSignal(number);
    }
    tree_.Write("out/" + longLeaf, "x");
    RemoveMadeFileOnSignal(dir, longLeaf);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  int kept = 0, left = 0;
  for (int i = 0; i < kFiles; ++i) {
    bool there = tree_.Exists("out/" + leaf(i));
    (i % 7 == 0 ? kept : left) += there ? 1 : 0;
  }
  EXPECT_EQ(kept, (kFiles + 6) / 7);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(tree_.Exists("out/" + longLeaf));
}

TEST_F(HostTest, VersionSuffixOnDiskIsIgnored) {
  tree_.Write("iso/readme.txt;1", "v");
  int code = -1;
  EXPECT_EQ(ReadAll("D:\\ISO\\README.TXT", &code), "v");
  EXPECT_EQ(code, 0);
}

TEST_F(HostTest, DrivesAndTheWorkingDirectory) {
  tree_.Write("work/sub/a.txt", "a");
  std::filesystem::current_path(tree_.Path("work"));
  // The longest root holding the working directory names the current drive.
  EXPECT_EQ(CurrentDrive(), 'D');
  std::string dir;
  ASSERT_TRUE(DriveDirectory('D', &dir));
  EXPECT_EQ(dir, "work");
  EXPECT_FALSE(DriveDirectory('Q', &dir));
  EXPECT_EQ(MapPath("SUB\\A.TXT").path, tree_.Path("work/sub/a.txt"));
  EXPECT_EQ(MapPath("D:SUB\\A.TXT").path, tree_.Path("work/sub/a.txt"));
  EXPECT_EQ(MapPath("\\WORK\\SUB\\A.TXT").path, tree_.Path("work/sub/a.txt"));
  EXPECT_EQ(MapPath("..\\WORK\\SUB\\A.TXT").path, tree_.Path("work/sub/a.txt"));
  // A host path typed by a Linux user starts at the host's root, not drive D's.
  EXPECT_EQ(MapPath(tree_.Path("work/sub/a.txt")).path, tree_.Path("work/sub/a.txt"));
  std::string upper = cw::UpperText(tree_.Path("work/sub/a.txt")).str();
  EXPECT_EQ(cw::ExpandPath(tree_.Path("work/sub/a.txt")), upper);
  EXPECT_EQ(MapPath(upper).path, tree_.Path("work/sub/a.txt"));
  // A relative drive root is taken from the working directory.
  env_.Set("DOS_DRIVE_E", "sub");
  EXPECT_EQ(MapPath("E:\\A.TXT").path, tree_.Path("work/sub/a.txt"));
  // Drive C is "/" when not set.
  EXPECT_EQ(MapPath("C:\\").path, "/");
}

// Regression: with the working directory removed from under the program, getcwd
// fails and relative names were taken from the host's root, so an output named
// "out.mec" was created as "/out.mec". They now stay relative to the (gone) directory,
// where nothing can be made.
TEST_F(HostTest, RemovedWorkingDirectoryDoesNotSendRelativeNamesToTheRoot) {
  const std::string name = "cw-removed-cwd-" + std::to_string(getpid()) + ".mec";
  tree_.MakeDirs("gone");
  std::filesystem::current_path(tree_.Path("gone"));
  std::filesystem::remove(tree_.Path("gone"));
  int fd = -1;
  EXPECT_EQ(CreateOrTruncateFile(name, &fd), 3);
  if (fd >= 0) CloseFile(fd);
  EXPECT_FALSE(std::filesystem::exists("/" + name));
  std::filesystem::remove("/" + name);
  EXPECT_EQ(OpenRead(name, &fd), 2);
  EXPECT_NE(MapPath(name).path, "/" + name);
  env_.Set("DOS_DRIVE_E", "sub");  // a root relative to the directory that is gone
  EXPECT_EQ(MapPath("E:\\" + name).code, 3);
}

TEST_F(HostTest, FileSizeOfRegularFiles) {
  tree_.Write("f.bin", std::string(1234, 'x'));
  std::uint64_t size = 0;
  EXPECT_EQ(FileSize("D:\\F.BIN", &size), 0);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(FileSize("D:\\NONE", &size), 2);
}

}  // namespace
}  // namespace cw::host

namespace cw::host {
namespace {

// A new file is never made over a name that exists, whatever stands there, nor through
// a link; a missing directory on the way is code 3.
TEST_F(HostTest, CreateNewFileNeverReplacesAnything) {
  tree_.Write("old.txt", "old");
  tree_.Write("target.txt", "target");
  tree_.MakeDirs("dir");
  ASSERT_EQ(symlink(tree_.Path("target.txt").c_str(), tree_.Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("nowhere.txt").c_str(), tree_.Path("dangling.txt").c_str()), 0);
  ASSERT_EQ(mkfifo(tree_.Path("fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    int code;
  };
  for (const Case& c : {Case{"D:\\OLD.TXT", 5}, Case{"D:\\link.txt", 5}, Case{"D:\\dangling.txt", 5},
                        Case{"D:\\fifo", 5}, Case{"D:\\dir", 5}, Case{"D:\\", 5}, Case{"D:\\NODIR\\NEW.TXT", 3}}) {
    int fd = -1;
    EXPECT_EQ(CreateNewFile(c.name, &fd), c.code) << c.name;
    EXPECT_EQ(fd, -1) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(tree_.Path("nowhere.txt")));
  EXPECT_EQ(tree_.Read("old.txt"), "old");
  EXPECT_EQ(tree_.Read("target.txt"), "target");

  int fd = -1;
  ASSERT_EQ(CreateNewFile("D:\\New.TXT", &fd), 0);
  EXPECT_EQ(WriteBytes(fd, "new", 3), 0);
  EXPECT_EQ(CloseFile(fd), 0);
  EXPECT_EQ(tree_.Read("New.TXT"), "new");
  struct stat st {};
  ASSERT_EQ(stat(tree_.Path("New.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others, whatever the umask
}

// The rename puts a file in place over a plain file or a link (the link goes, its
// target stays) and keeps the spelling on disk; what DOS could not delete is refused.
TEST_F(HostTest, RenameFileReplacesPlainFilesAndLinksOnly) {
  auto fresh = [this](const std::string& bytes) {
    tree_.Write("tmp.new", bytes);
    ForgetDirectory(tree_.Root());
  };
  tree_.Write("filearea.ctl", "old");
  fresh("first");
  EXPECT_EQ(RenameFile("D:\\tmp.new", "D:\\FILEAREA.CTL"), 0);
  EXPECT_EQ(tree_.Read("filearea.ctl"), "first");
  EXPECT_FALSE(tree_.Exists("FILEAREA.CTL"));
  EXPECT_FALSE(tree_.Exists("tmp.new"));

  tree_.Write("target.txt", "target");
  ASSERT_EQ(symlink(tree_.Path("target.txt").c_str(), tree_.Path("link.txt").c_str()), 0);
  fresh("over the link");
  EXPECT_EQ(RenameFile("D:\\tmp.new", "D:\\link.txt"), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(tree_.Path("link.txt")));
  EXPECT_EQ(tree_.Read("link.txt"), "over the link");
  EXPECT_EQ(tree_.Read("target.txt"), "target");

  tree_.Write("readonly.txt", "kept");
  chmod(tree_.Path("readonly.txt").c_str(), 0444);
  tree_.MakeDirs("dir");
  ASSERT_EQ(mkfifo(tree_.Path("fifo").c_str(), 0644), 0);
  fresh("refused");
  for (const char* to : {"D:\\readonly.txt", "D:\\dir", "D:\\fifo", "D:\\"}) {
    EXPECT_EQ(RenameFile("D:\\tmp.new", to), 5) << to;
  }
  EXPECT_EQ(tree_.Read("readonly.txt"), "kept");
  EXPECT_EQ(tree_.Read("tmp.new"), "refused");
  EXPECT_EQ(RenameFile("D:\\none.new", "D:\\X.TXT"), 2);
  EXPECT_EQ(RenameFile("D:\\tmp.new", "D:\\NODIR\\X.TXT"), 3);
}

}  // namespace
}  // namespace cw::host
