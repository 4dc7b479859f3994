// What a run writes, follows and shows, end to end on the real program: links planted at
// the names it takes for itself, a second run into the same output directory, names cut
// at 255 characters, side files that cannot be made, and CD text holding control bytes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "generator/output_lock.h"
#include "support/paths.h"
#include "testing/run_fixture.h"

namespace cwtest {
namespace {

/// The scratch names the program's clock gives in `dir` (a host path with its slash),
/// first the minute's own, then those of the following minutes.
std::vector<std::string> ScratchNames(const std::string& dir, int count) {
  setenv("SOURCE_DATE_EPOCH", cwtest::kFixedEpoch, 1);
  setenv("TZ", "UTC", 1);
  std::vector<std::string> names;
  for (int step = 0; step < count; ++step) names.push_back(cw::ScratchName(dir, step));
  return names;
}

// The answers for a master list whose records name their list file: version 2, drive D:,
// Hobbes layout without its defaults; one header line; the proposed column; the path on
// the left, a file name; no copies, no lists.
const std::string kListInTheRecord = "2\nD:\n1\nN\n\n1\nY\nY\nN\n\nN\nDesc\nE:\\CDROM\nCD\n3\n1\nNormal\nN\nN\n\nY\n";

std::string Tail(const std::string& output) { return output.substr(output.size() > 300 ? output.size() - 300 : 0); }

// Dangling links at every output's name and at the first scratch names of TEMP, and
// another run's scratch file at the next one: no link's target is made, the outputs
// replace the links, the other run's file is neither read nor removed, and the lists
// built are those of a run without them.
TEST_F(RunTest, LinksAtTheNamesTheRunTakesAreNeverFollowed) {
  HobbesCd();
  Dialogue d;
  ASSERT_EQ(Run(d).exitCode, 0);
  auto usual = OutFiles();
  fs::remove_all(tree.Path("out/CDROM"));
  tree.MakeDirs("out/CDROM");
  tree.MakeDirs("host");
  std::vector<std::string> targets;
  for (const auto& [name, bytes] : usual) {
    targets.push_back(tree.Path("host/" + name));
    fs::create_symlink(targets.back(), tree.Path("out/CDROM/" + name));
  }
  std::vector<std::string> scratch = ScratchNames(tree.Path("tmp") + "/", 4);
  for (int i = 0; i < 3; ++i) {
    targets.push_back(tree.Path("host/scratch" + std::to_string(i)));
    fs::create_symlink(targets.back(), scratch[i]);
  }
  tree.Write("tmp/" + fs::path(scratch[3]).filename().string(), "OTHER.ZIP  another run's list\r\n");

  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  for (const std::string& target : targets) EXPECT_FALSE(fs::exists(target)) << target;
  EXPECT_EQ(OutFiles(), usual);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_symlink(scratch[i])) << scratch[i];
  EXPECT_EQ(cwtest::ReadHostFile(scratch[3]), "OTHER.ZIP  another run's list\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("tmp")), fs::directory_iterator()), 4);
}

// A second run into an output directory another run holds stops before it writes
// anything, naming the directory and the holder's process id. The lock is the
// directory's own (flock), the lock file only says who holds it; a run that ends
// removes its own.
TEST_F(RunTest, SecondRunIntoOneOutputDirectoryStopsAtOnce) {
  HobbesCd();
  auto earlier = EarlierOutputs();
  std::string lock = tree.Path("out/CDROM/CORDWAIN.LCK");
  int dir = open(tree.Path("out/CDROM").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(flock(dir, LOCK_EX), 0);
  std::string pid = std::to_string(getpid());
  tree.Write("out/CDROM/CORDWAIN.LCK", pid + "\n");
  earlier["CORDWAIN.LCK"] = pid + "\n";
  EXPECT_EQ(cw::cordwain::OtherRunHoldingLock(tree.Path("out/CDROM")), getpid());

  RunResult r = Run(Dialogue());
  EXPECT_EQ(r.exitCode, 33);
  // Found at the answer that names the directory, before the preview.
  EXPECT_NE(r.output.find("(\"E:\\CDROM\"): the output directory E:\\CDROM\\ cannot be used: another run of cordwain "
                          "(process " + pid + ") is writing into it; stopping before anything is written\r\n"),
            std::string::npos)
      << Tail(r.output);
  EXPECT_EQ(r.output.find("\rArea 1,"), std::string::npos);
  EXPECT_TRUE(OutFiles() == earlier);

  // Locked before the holder wrote its number: the line says so without one.
  tree.Write("out/CDROM/CORDWAIN.LCK", "");
  r = Run(Dialogue());
  EXPECT_EQ(r.exitCode, 33);
  EXPECT_NE(r.output.find("cannot be used: another run of cordwain is writing into it;"), std::string::npos);
  close(dir);
  fs::remove(lock);
  EXPECT_EQ(cw::cordwain::OtherRunHoldingLock(tree.Path("out/CDROM")), 0);
  EXPECT_EQ(cw::cordwain::OtherRunHoldingLock(tree.Path("out/NOSUCH")), 0);

  r = Run(Dialogue());
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  EXPECT_FALSE(fs::exists(lock));
}

// Regression: the lock file was opened without O_EXCL, truncated and written, so that a
// hard link at its name made the run overwrite a file outside the output directory
// (with its process id), and a read-only file there was overwritten the same way. What
// stands at the lock file's name is refused unless a killed run left it: a plain file
// with one link holding a process id, which is taken over.
TEST_F(RunTest, HardLinkAtTheLockFileNameIsNeverWritten) {
  HobbesCd();
  tree.MakeDirs("host");
  tree.MakeDirs("out/CDROM");
  std::string lock = tree.Path("out/CDROM/CORDWAIN.LCK");
  struct Case {
    const char* what;
    std::string refusal;  // "" when the run takes the name over
  };
  const Case cases[] = {
      {"hard link", "a file with 2 hard links"},
      {"symbolic link", "a symbolic link"},
      {"directory", "a directory"},
      {"read-only text", "a file that holds something else than a process id"},
      {"killed run's", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lock);
    std::string what = c.what;
    tree.Write("host/victim", "the sysop's file\n");
    if (what == "hard link") fs::create_hard_link(tree.Path("host/victim"), lock);
    if (what == "symbolic link") fs::create_symlink(tree.Path("host/victim"), lock);
    if (what == "directory") fs::create_directory(lock);
    if (what == "read-only text") {
      tree.Write("out/CDROM/CORDWAIN.LCK", "keep me\n");
      chmod(lock.c_str(), 0444);
    }
    if (what == "killed run's") tree.Write("out/CDROM/CORDWAIN.LCK", "999999\n");
    auto before = OutFiles();
    RunResult r = Run(Dialogue());
    EXPECT_EQ(cwtest::ReadHostFile(tree.Path("host/victim")), "the sysop's file\n");
    if (c.refusal.empty()) {
      EXPECT_EQ(r.exitCode, 0) << Tail(r.output);
      EXPECT_FALSE(fs::exists(lock));
      continue;
    }
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.output.find("cordwain: E:\\CDROM\\CORDWAIN.LCK (" + lock + ") is " + c.refusal +
                            ", not a lock file that an earlier run left; this run stops before writing anything\r\n"),
              std::string::npos)
        << Tail(r.output);
    EXPECT_TRUE(OutFiles() == before);
    if (what == "read-only text") {
      EXPECT_EQ(cwtest::ReadHostFile(lock), "keep me\n");
    }
  }
}

// Regression: with `ulimit -f 0` the lock file's process id could not be written, and
// the run stopped on "file too large" with CORDWAIN.LCK left behind.
TEST_F(RunTest, LockFileThatCannotBeWrittenIsNotLeftBehind) {
  HobbesCd();
  auto earlier = EarlierOutputs();
  RunOptions opts = Options(Dialogue().Text());
  opts.args = {"-c", "ulimit -f 0 && exec \"$0\"", CORDWAIN_BINARY};
  RunResult r = cwtest::RunProgram("/bin/sh", opts);
  EXPECT_EQ(r.exitCode, 101) << Tail(r.output);
  EXPECT_NE(r.output.find("E:\\CDROM\\CORDWAIN.LCK"), std::string::npos) << Tail(r.output);
  EXPECT_TRUE(OutFiles() == earlier);
}

// A record that names its list file itself: the list is checked on the CD drive, and
// the control file names it with that drive.
TEST_F(RunTest, ListNamedByTheRecordIsWrittenWithTheCdDrive) {
  CdFile("dirs.txt", "Directory          Description\r\n\\GAMES\\FILES.BBS   Games\\Fun\r\n\r\n");
  CdFile("games/files.bbs", "A.ZIP  x\r\n");
  RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, Options(kListInTheRecord));
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  EXPECT_NE(Out("FILEAREA.CTL").find("     FileList   D:\\GAMES\\FILES.BBS\r\nEnd Area\r\n"), std::string::npos)
      << Out("FILEAREA.CTL");
}

// A side file of the 2.xx tree that cannot be made keeps its failure pending: the run
// stops on it, says which file, and leaves the earlier outputs.
TEST_F(RunTest, TreeSideFileThatCannotBeMadeFailsTheRun) {
  HobbesCd();
  for (const char* what : {"directory", "read-only"}) {
    fs::remove_all(tree.Path("out/CDROM"));
    EarlierOutputs();
    std::string at = tree.Path("out/CDROM/CD.MEC");
    if (std::string(what) == "directory") {
      fs::remove(at);
      fs::create_directory(at);
    } else {
      chmod(at.c_str(), 0444);
    }
    auto earlier = OutFiles();
    RunResult r = Run(Dialogue());
    EXPECT_EQ(r.exitCode, 5) << what;
    EXPECT_NE(r.output.find("E:\\CDROM\\CD.MEC"), std::string::npos) << what << Tail(r.output);
    EXPECT_TRUE(OutFiles() == earlier) << what;
  }
}

// A list copy's name that would be cut at 255 characters stops the run before anything
// is written, saying which answer makes it too long.
TEST_F(RunTest, OutputNamesCutAt255StopBeforeWriting) {
  HobbesCd();
  struct Case {
    std::string dir;
    int pad;
    std::string says;
  };
  std::string longDir = "E:\\" + std::string(246, 'D');
  const Case cases[] = {
      {"E:\\CDROM", 250, "cordwain: the area number pad size 250 makes the names of the list copies 263 characters"},
      {longDir, 3, "cordwain: the output directory " + longDir + "\\ makes the names of the list copies 259"},
  };
  for (const Case& c : cases) {
    fs::remove_all(tree.Path("out"));
    tree.MakeDirs("out");
    Dialogue d;
    d.outputDir = c.dir;
    d.pad = c.pad;
    RunResult r = Run(d);
    EXPECT_EQ(r.exitCode, 3) << c.pad;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << Tail(r.output);
    EXPECT_EQ(r.output.find("Continue with these settings"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(tree.Path("out")));
  }
  // Without copies no such name is made: the same pad size runs.
  Dialogue d;
  d.copy = false;
  d.pad = 250;
  EXPECT_EQ(Run(d).exitCode, 0);
}

// Control bytes in the master list and in directory names reach the console as ^X
// (the progress line, the preview, "Bad File list"), the output files as they are.
TEST_F(RunTest, ControlBytesOfTheCdAreShownAsCarets) {
  std::string hostile = "Evil \x1b(0\x1b[8m\x1b]0;owned\x07 \x7f" "end";
  std::string shown = "Evil ^[(0^[[8m^[]0;owned^G ^?end";
  CdFile("dirs.txt", "Directory     Description\r\nOS2\\UTIL      " + hostile + "\r\nOS2\\\x1b[2J      Gone\r\n\r\n");
  CdFile("os2/util/files.bbs", "UNZIP.ZIP  Unzipper\r\n");
  Dialogue d;
  d.missing = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  for (const char* raw : {"\x1b(", "\x1b]", "\x1b[8m", "\x07 ", "\x7f", "\x1b[2J      "}) {
    EXPECT_EQ(r.output.find(raw), std::string::npos) << cw::ShortString(raw).size();
  }
  EXPECT_NE(r.output.find("     FileInfo   " + shown + "\r\n"), std::string::npos);  // the preview
  EXPECT_NE(r.output.find("\rArea 1, OS2\\UTIL, " + shown + "\x1b[K"), std::string::npos);
  EXPECT_NE(r.output.find("\r\nDirectory not found (D:\\OS2\\^[[2J\\).\r\n"), std::string::npos);
  EXPECT_NE(Out("FILEAREA.Off").find("     FileInfo   " + hostile + "\r\n"), std::string::npos);
  EXPECT_NE(Out("QUILLON.MEC").find("[cyan]Evil \x1b(0\x1b[[8m\x1b]0;owned\x07 \x7f" "end\r\n"), std::string::npos);
}

// The column question's sample line shows the master list's control bytes as carets.
TEST_F(RunTest, ColumnQuestionShowsControlBytesAsCarets) {
  CdFile("dirs.txt", "Directory          Description\r\n\\GAMES\\FILES.BBS   Games\\\x1b]0;x\x07\r\n\r\n");
  CdFile("games/files.bbs", "A.ZIP  x\r\n");
  RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, Options(kListInTheRecord));
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  EXPECT_EQ(r.output.find("\x1b]"), std::string::npos);
  EXPECT_NE(r.output.find("\\GAMES\\FILES.BBS   Games\\^[]0;x^G\r\n"), std::string::npos) << Tail(r.output);
}

// Names the BBS cannot list are left out of a built list and logged with the reason.
TEST_F(RunTest, NamesTheBbsCannotListAreLeftOutOfBuiltLists) {
  CdFile("dirs.txt", "Directory     Description\r\nOS2\\NOLIST    Built list\r\n\r\n");
  for (const char* name : {"ok.zip", "long name.zip", "cr\r.zip", "lf\n.zip", "z\x1a.zip"}) {
    CdFile("os2/nolist/" + std::string(name), "1234");
  }
  Dialogue d;
  d.treeDefs = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << Tail(r.output);
  EXPECT_NE(r.output.find("\r\nBuilding File List : 1 files!\r\n"), std::string::npos);
  EXPECT_EQ(Out("001.BBS"), "\r\n CD001   Built list\r\n\r\n" + CrLf({"ok.zip " + Stamp(4), ""}));
  EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 001:   CR in Name D:\\OS2\\NOLIST\\cr^M.zip",
                                   "Area 001:   LF in Name D:\\OS2\\NOLIST\\lf^J.zip",
                                   "Area 001: Space in Name D:\\OS2\\NOLIST\\long name.zip",
                                   "Area 001:   ^Z in Name D:\\OS2\\NOLIST\\z^Z.zip",
                                   "Area 001: List Created D:\\OS2\\NOLIST\\   Built list"}));
}

}  // namespace
}  // namespace cwtest
