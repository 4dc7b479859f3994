// Outputs that appear only when a run succeeds: a run that fails on a full disk, is
// ended by a signal or meets a file it may not replace leaves the earlier run's outputs
// byte for byte and no temporary file; a run that succeeds replaces them.
#include "generator/staged_outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "generator/cd_settings.h"
#include "generator/dialogue.h"
#include "generator/output_lock.h"
#include "generator/run_sequence.h"
#include "generator/startup.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "testing/run_fixture.h"

namespace cwtest {
namespace {

/// The console line of area `n`'s progress, as far as it goes: '\rArea 2, '.
std::string Progress(int n) { return "\rArea " + std::to_string(n) + ", "; }

/// A CD whose second area has a list of about 400 KB between two small ones.
void BigListCd(RunTest& t) {
  t.CdFile("winpower.cfg", "UTIL,Utilities\r\nBIG,A big list\r\nGAMES,Games\r\n");
  t.CdFile("util/files.bbs", "UNZIP.ZIP  Unzipper\r\n");
  std::string big;
  for (int i = 0; i < 8000; ++i) big += "F" + std::to_string(100000 + i) + ".ZIP  A file of the big list\r\n";
  t.CdFile("big/files.bbs", big);
  t.CdFile("games/files.bbs", "TETRIS.ZIP  Blocks\r\n");
}

Dialogue BigListDialogue() {
  Dialogue d;
  d.cdType = cw::cordwain::CdType::kSoMuch;
  d.sizeDate = false;
  return d;
}

// The disk fills while area 2's list is copied: the real program under a limit on the
// size of every file it writes (the kernel answers EFBIG, a full disk for the program,
// once a file would pass it). The limit is in blocks of 512 or 1024 bytes, as the shell
// counts them: either way the 400 KB list passes it and nothing else does.
TEST_F(RunTest, DiskFullInTheMiddleOfAnAreaLeavesTheEarlierOutputs) {
  BigListCd(*this);
  auto earlier = EarlierOutputs();
  RunOptions opts = Options(BigListDialogue().Text());
  opts.args = {"-c", "trap '' XFSZ; ulimit -f 200 && exec \"$0\"", CORDWAIN_BINARY};
  RunResult r = cwtest::RunProgram("/bin/sh", opts);
  EXPECT_EQ(r.exitCode, 101) << r.output;
  ASSERT_GE(r.output.size(), 33u);
  EXPECT_EQ(r.output.substr(r.output.size() - 33, 23), "Runtime error   101 at ");
  EXPECT_NE(r.output.find(Progress(2)), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(Progress(3)), std::string::npos) << r.output;
  EXPECT_TRUE(OutFiles() == earlier);
}

/// The environment a run of the fixture has (in a child process): its drives and TEMP,
/// and the tests' fixed clock and time zone.
void TakeEnvironment(const RunOptions& opts) {
  for (const auto& [name, value] : opts.env) setenv(name.c_str(), value.c_str(), 1);
  setenv("TZ", "UTC", 1);
  setenv("SOURCE_DATE_EPOCH", cwtest::kFixedEpoch, 1);
  tzset();
}

// The program's start and dialogue as its main runs them, in this (forked) process, with
// the answers from the file `answers` and the console into the file `console`.
cw::cordwain::CdSettings AnsweredInThisProcess(const RunOptions& opts, const std::string& answers,
                                               const std::string& console, cw::cordwain::RunState& run) {
  TakeEnvironment(opts);
  if (chdir(opts.cwd.c_str()) != 0 || !std::freopen(answers.c_str(), "r", stdin) ||
      !std::freopen(console.c_str(), "w", stdout)) {
    std::_Exit(99);
  }
  std::string program = CORDWAIN_BINARY;
  char* argv[] = {program.data(), nullptr};
  cw::cordwain::StartUp(1, argv, run);
  return cw::cordwain::RunDialogue(run.masterList);
}

// The program's steps as its main runs them, in this (forked) process, with the Nth
// host call of a kind from the preview on made to fail with `err`.
[[noreturn]] void RunFailing(const RunOptions& opts, const std::string& answers, const std::string& console,
                             cw::host::Call call, int nth, int err) {
  cw::cordwain::RunState run;
  const cw::cordwain::CdSettings settings = AnsweredInThisProcess(opts, answers, console, run);
  cw::host::ClearInjectedFailures();
  cw::host::FailNthCall(call, nth, err);
  cw::cordwain::PreviewAndRun(settings, run);
}

// The disk is full when area 2's copy is to be made: the run's sixth file (after
// FILEAREA.CTL, FILELIST.TXT, FILELIST.SUM, QUILLON.MEC and area 1's copy) cannot be
// created. The run stops with code 101 before area 3, and the earlier outputs stay.
TEST_F(RunTest, InjectedDiskFullLeavesTheEarlierOutputs) {
  BigListCd(*this);
  auto earlier = EarlierOutputs();
  Dialogue d = BigListDialogue();
  d.version = 3;
  d.treeDefs = false;
  tree.Write("answers.txt", d.Text());
  std::string console = tree.Path("console.txt");
  EXPECT_EXIT(RunFailing(Options(""), tree.Path("answers.txt"), console, cw::host::Call::kCreate, 6, ENOSPC),
              ::testing::ExitedWithCode(101), "");
  std::string output = cwtest::ReadHostFile(console);
  ASSERT_GE(output.size(), 33u);
  EXPECT_EQ(output.substr(output.size() - 33, 23), "Runtime error   101 at ");
  EXPECT_NE(output.find(Progress(2)), std::string::npos);
  EXPECT_EQ(output.find(Progress(3)), std::string::npos);
  // Compared whole, not with EXPECT_EQ: a failure would print the 400 KB list.
  EXPECT_TRUE(OutFiles() == earlier);
}

/// The names of `files` with their sizes, for a failure's message.
std::string Names(const std::map<std::string, std::string>& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += name + " " + std::to_string(bytes.size()) + ", ";
  return text;
}

// The commit step at which the forked run below kills itself (SIGKILL: no handler, no
// exit action runs, as when the machine loses its power at that moment).
int g_killAtStep = 0;
int g_killSignal = SIGKILL;

void KillAtStep(int step) {
  if (step == g_killAtStep) kill(getpid(), g_killSignal);
}

/// The program's steps as its main runs them, in this (forked) process, killed by
/// SIGKILL when its commit reaches `step`.
[[noreturn]] void RunKilledAt(const RunOptions& opts, const std::string& answers, const std::string& console,
                              int step) {
  cw::cordwain::RunState run;
  const cw::cordwain::CdSettings settings = AnsweredInThisProcess(opts, answers, console, run);
  g_killAtStep = step;
  cw::host::SetStepHook(KillAtStep);
  cw::cordwain::PreviewAndRun(settings, run);
}

/// The start of the next run into the output directory, in a forked process: the lock
/// taken, an unfinished commit finished and dead runs' files removed, nothing made.
[[noreturn]] void NextRunStarts(const RunOptions& opts, const std::string& console) {
  TakeEnvironment(opts);
  if (chdir(opts.cwd.c_str()) != 0 || !std::freopen(console.c_str(), "w", stdout)) std::_Exit(99);
  cw::BindConsole();
  cw::cordwain::LockOutputDirectory(cw::ShortString("E:\\CDROM\\"));
  cw::RunExitActions();
  cw::ConsoleOut().Flush(cw::Io::kUnchecked);
  std::_Exit(0);
}

// Killed at each step of its commit, a run leaves the earlier run's outputs or its own,
// never a mix: once the next run has started, the directory holds exactly one of the two
// sets (the names each run made, and only those), and no temporary file. The earlier
// run (2.xx, both control files and the tree's side files) and the new one (3.xx, one
// control file, another description) share few names, so that a mix would show.
TEST_F(RunTest, SigkillAtEachStepOfTheCommitLeavesOneWholeSet) {
  HobbesCd();
  Dialogue older;
  Dialogue newer;
  newer.version = 3;
  newer.cdDescription = "Hobbes OS/2 CD, the new run";
  tree.Write("answers.txt", newer.Text());
  auto runOlder = [&] {
    fs::remove_all(tree.Path("out/CDROM"));
    RunResult r = Run(older);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return OutFiles();
  };
  auto oldSet = runOlder();
  ASSERT_EQ(oldSet.count("FILEAREA.CTL"), 0u) << Names(oldSet);
  RunResult r = Run(newer);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto newSet = OutFiles();
  ASSERT_FALSE(oldSet == newSet);
  ASSERT_EQ(oldSet.count("FILEAREA.Off"), 1u);
  ASSERT_EQ(newSet.count("FILEAREA.Off"), 0u) << "the new run removed the old run's control files";
  std::string console = tree.Path("console.txt");
  for (int step = static_cast<int>(cw::cordwain::CommitStep::kRecordWritten);
       step <= static_cast<int>(cw::cordwain::CommitStep::kDone); ++step) {
    SCOPED_TRACE("killed at commit step " + std::to_string(step));
    ASSERT_TRUE(runOlder() == oldSet) << Names(OutFiles());
    EXPECT_EXIT(RunKilledAt(Options(""), tree.Path("answers.txt"), console, step), ::testing::KilledBySignal(SIGKILL),
                "");
    EXPECT_EXIT(NextRunStarts(Options(""), console), ::testing::ExitedWithCode(0), "");
    std::string said = cwtest::ReadHostFile(console);
    auto after = OutFiles();
    bool beforeThePoint = step < static_cast<int>(cw::cordwain::CommitStep::kRecordInPlace);
    EXPECT_TRUE(after == (beforeThePoint ? oldSet : newSet)) << Names(after) << "\n" << said;
    // Only a commit that was cut short between its point and its end is finished.
    bool finished = said.find("cordwain: the run before was stopped while it put its outputs into E:\\CDROM\\; "
                              "its commit is finished now (") != std::string::npos;
    EXPECT_EQ(finished, step >= static_cast<int>(cw::cordwain::CommitStep::kRecordInPlace) &&
                            step < static_cast<int>(cw::cordwain::CommitStep::kAllRenamed))
        << said;
  }

  // Regression: a SIGTERM right after the first rename left the new FILEAREA.CTL beside
  // every old list. Signals are held from the commit point on: the commit ends first,
  // then the signal takes its course, and nothing is left for the next run to do.
  g_killSignal = SIGTERM;
  for (auto step : {cw::cordwain::CommitStep::kRecordInPlace, cw::cordwain::CommitStep::kFirstRenamed}) {
    SCOPED_TRACE("SIGTERM at commit step " + std::to_string(static_cast<int>(step)));
    ASSERT_TRUE(runOlder() == oldSet) << Names(OutFiles());
    EXPECT_EXIT(RunKilledAt(Options(""), tree.Path("answers.txt"), console, static_cast<int>(step)),
                ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(OutFiles() == newSet) << Names(OutFiles());
  }
  g_killSignal = SIGKILL;
}

/// A started program whose console goes into a pipe that the test stops reading.
struct Started {
  pid_t pid = -1;
  int console = -1;  // the pipe's read end
  std::string seen;  // what was read from it
};

/// Starts the real program on `opts` with `answers` on standard input and reads its
/// console until `until` has appeared (or it ends).
Started StartReadingUntil(const RunOptions& opts, const std::string& answers, const std::string& until) {
  Started s;
  int fds[2];
  if (pipe(fds) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    TakeEnvironment(opts);
    int in = open(answers.c_str(), O_RDONLY);
    if (in < 0 || chdir(opts.cwd.c_str()) != 0) _exit(99);
    dup2(in, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    // The test's own handlers and ignored signals are not the program's.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    execl(CORDWAIN_BINARY, CORDWAIN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  s.console = fds[0];
  char buffer[4096];
  while (s.seen.find(until) == std::string::npos) {
    ssize_t n = read(s.console, buffer, sizeof buffer);
    if (n <= 0) break;
    s.seen.append(buffer, static_cast<std::size_t>(n));
  }
  return s;
}

/// A CD of 3,000 areas whose progress lines pass a pipe's capacity many times over, with
/// its answers in answers.txt: a run whose console the test stops reading is held in the
/// middle.
void LongProgressCd(RunTest& t) {
  std::string list;
  for (int i = 0; i < 3000; ++i) list += "DIR" + std::to_string(i) + "," + std::string(200, 'd') + "\r\n";
  t.CdFile("winpower.cfg", list);
  t.CdFile("dir0/files.bbs", "A.ZIP  The only list\r\n");
  Dialogue d;
  d.cdType = cw::cordwain::CdType::kSoMuch;
  d.missing = false;
  t.tree.Write("answers.txt", d.Text());
}

// A signal that ends the program in the middle of the run removes its temporary files
// and leaves the earlier outputs. The run cannot get past its progress lines while the
// test does not read them (they pass the pipe's capacity many times over), so each
// signal meets it mid-run; for SIGPIPE the test closes the pipe instead.
TEST_F(RunTest, SignalInTheMiddleOfTheRunLeavesTheEarlierOutputs) {
  LongProgressCd(*this);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    auto earlier = EarlierOutputs();
    Started s = StartReadingUntil(Options(""), tree.Path("answers.txt"), Progress(3));
    ASSERT_GT(s.pid, 0);
    EXPECT_NE(s.seen.find(Progress(3)), std::string::npos) << s.seen;
    if (sig == SIGPIPE) {
      close(s.console);
    } else {
      kill(s.pid, sig);
    }
    int status = 0;
    waitpid(s.pid, &status, 0);
    if (sig != SIGPIPE) close(s.console);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(OutFiles() == earlier) << "signal " << sig;
  }
}

// A directory that another program makes at a final name while the run goes on (one the
// run had found free when it made that output) is seen when the commit looks at the
// final names, before any is replaced: the run stops with 5, the earlier outputs stay and
// no temporary file or commit record is left.
TEST_F(RunTest, DirectoryMadeAtAFinalNameDuringTheRunStopsTheCommitBeforeItsPoint) {
  LongProgressCd(*this);
  EarlierOutputs();
  fs::remove(tree.Path("out/CDROM/FILEAREA.Off"));
  auto earlier = OutFiles();
  Started s = StartReadingUntil(Options(""), tree.Path("answers.txt"), Progress(3));
  ASSERT_GT(s.pid, 0);
  ASSERT_NE(s.seen.find(Progress(3)), std::string::npos) << s.seen;
  fs::create_directory(tree.Path("out/CDROM/FILEAREA.Off"));
  char buffer[4096];
  for (ssize_t n; (n = read(s.console, buffer, sizeof buffer)) > 0;) s.seen.append(buffer, static_cast<std::size_t>(n));
  close(s.console);
  int status = 0;
  waitpid(s.pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5) << s.seen.substr(s.seen.size() > 300 ? s.seen.size() - 300 : 0);
  EXPECT_NE(s.seen.find("FILEAREA.Off"), std::string::npos);
  earlier["FILEAREA.Off"] = "<directory>";
  EXPECT_TRUE(OutFiles() == earlier) << Names(OutFiles());
  for (const std::string& name : OutNames()) EXPECT_EQ(name.find(".cordwain-"), std::string::npos) << name;
}

// What stands at an output's final name and may not be replaced, as DOS could not
// delete it (a FIFO, a directory, a read-only file), stops the run with its code and
// the earlier outputs stay; a link there is replaced itself and its target is kept.
TEST_F(RunTest, FinalNamesThatMayNotBeReplaced) {
  struct Case {
    const char* name;
    const char* what;
    int code;
  };
  const Case cases[] = {
      {"FILELIST.SUM", "fifo", 5},       // its head lines are written checked
      {"QUILLON.MEC", "fifo", 5},        // the tree's side files keep its 5 pending
      {"FILEAREA.Off", "directory", 105},
      {"FILELIST.TXT", "read-only", 105},  // the next creation clears the 5; its first box fails
  };
  cwtest::RunTest* self = this;
  auto setUp = [self](const Case& c) {
    fs::remove_all(self->tree.Path("out/CDROM"));
    auto earlier = self->EarlierOutputs();
    std::string at = self->tree.Path("out/CDROM/" + std::string(c.name));
    fs::remove(at);
    if (std::string(c.what) == "fifo") mkfifo(at.c_str(), 0644);
    if (std::string(c.what) == "directory") fs::create_directory(at);
    if (std::string(c.what) == "read-only") {
      self->tree.Write("out/CDROM/" + std::string(c.name), "earlier, kept\r\n");
      chmod(at.c_str(), 0444);
    }
    return self->OutFiles();
  };
  HobbesCd();
  for (const Case& c : cases) {
    auto earlier = setUp(c);
    RunResult r = Run(Dialogue());
    EXPECT_EQ(r.exitCode, c.code) << c.name << " " << r.output.substr(r.output.size() > 200 ? r.output.size() - 200 : 0);
    EXPECT_TRUE(OutFiles() == earlier) << c.name;
  }
  fs::remove_all(tree.Path("out/CDROM"));
  EarlierOutputs();
  tree.Write("victim.txt", "not an output\r\n");
  fs::remove(tree.Path("out/CDROM/QUILLON.MEC"));
  fs::create_symlink(tree.Path("victim.txt"), tree.Path("out/CDROM/QUILLON.MEC"));
  RunResult r = Run(Dialogue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(tree.Read("victim.txt"), "not an output\r\n");
  EXPECT_FALSE(fs::is_symlink(tree.Path("out/CDROM/QUILLON.MEC")));
  EXPECT_EQ(Out("QUILLON.MEC").substr(0, 14), "[lightmagenta]");
}

// A run that succeeds replaces every earlier output it makes again, keeps the others,
// and leaves no temporary file.
TEST_F(RunTest, SuccessfulRunReplacesTheEarlierOutputs) {
  HobbesCd();
  auto earlier = EarlierOutputs();
  tree.Write("out/CDROM/OTHER.TXT", "not ours\r\n");
  Dialogue d;
  d.missing = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto after = OutFiles();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    names.push_back(name);
    if (earlier.count(name) && name != "004.BBS" && name != "FILEAREA.CTL") {
      EXPECT_NE(bytes, earlier[name]) << name;
    }
  }
  // 004.BBS and FILEAREA.CTL are no outputs of this run (area 4 has no list, mode 3
  // writes .Off and .On): they stay as they were.
  EXPECT_EQ(after["004.BBS"], earlier["004.BBS"]);
  EXPECT_EQ(after["FILEAREA.CTL"], earlier["FILEAREA.CTL"]);
  EXPECT_EQ(after["OTHER.TXT"], "not ours\r\n");
  EXPECT_EQ(names, (std::vector<std::string>{"001.BBS", "002.BBS", "004.BBS", "Bar.DAT", "CD.MEC", "CORDWAIN.OUT",
                                             "DIRS.BAD", "FILEAREA.CTL", "FILEAREA.Off", "FILELIST.SUM",
                                             "FILELIST.TXT", "FileArea.On", "OTHER.TXT", "QUILLON.MEC"}));
  // No record of the earlier run: its files that this run did not make are only named.
  EXPECT_NE(r.output.find("\r\nLeft in E:\\CDROM\\ from an earlier run that kept no record of its files: "
                          "004.BBS, FILEAREA.CTL\r\n"),
            std::string::npos)
      << r.output.substr(r.output.size() > 600 ? r.output.size() - 600 : 0);
}

}  // namespace
}  // namespace cwtest

namespace cwtest {
namespace {

// Regression: a rerun kept every file of the earlier run that it did not make again (a
// 2.xx run's FILEAREA.Off, FileArea.On, CD.MEC and Bar.DAT beside a 3.xx run's
// FILEAREA.CTL, the old DIRS.BAD after a clean run), and the advice's "MECCA *.MEC"
// took in the stale CD.MEC. The earlier run's record names its files: those this run
// does not make are removed, a file no run recorded is kept, and the advice names the
// MECCA sources this run wrote. Temporary files of a killed run are removed too.
TEST_F(RunTest, RerunRemovesTheEarlierRunsOutputsThatItDoesNotMake) {
  HobbesCd();
  RunResult r = Run(Dialogue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  tree.Write("out/CDROM/HC.MEC", "the sysop's own menu\r\n");
  tree.Write("out/CDROM/.cordwain-0000ABCD.tmp", "a killed run's staged file");
  CdFile("dirs.txt", "Directory     Description\r\nOS2\\UTIL      Utilities for OS/2\r\n");
  Dialogue d;
  d.version = 3;
  r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"001.BBS", "CORDWAIN.OUT", "FILEAREA.CTL", "FILELIST.SUM",
                                                  "FILELIST.TXT", "HC.MEC", "QUILLON.MEC"}));
  EXPECT_EQ(Out("HC.MEC"), "the sysop's own menu\r\n");
  EXPECT_EQ(Out("CORDWAIN.OUT"), "% Cordwain " CORDWAIN_VERSION_TEXT
                                 ": the files the last run wrote into this directory\r\n"
                                 "FILEAREA.CTL\r\nFILELIST.TXT\r\nFILELIST.SUM\r\nQUILLON.MEC\r\n001.BBS\r\n");
  EXPECT_NE(r.output.find("\r\nand run \"MECCA E:\\CDROM\\QUILLON.MEC\"\r\nRemoved from E:\\CDROM\\, written there by "
                          "an earlier run and not by this one: FILEAREA.Off, FileArea.On, CD.MEC, Bar.DAT, 002.BBS, "
                          "DIRS.BAD, 004.BBS, 005.BBS\r\n\r\n"),
            std::string::npos)
      << r.output.substr(r.output.size() > 700 ? r.output.size() - 700 : 0);
}

// Regression: when the copy of a built list could not be made (a directory at its
// name), the run stopped and the scratch file stayed in TEMP.
TEST_F(RunTest, ScratchFileIsRemovedWhenTheBuiltListsCopyCannotBeMade) {
  HobbesCd();
  tree.MakeDirs("out/CDROM/004.BBS");  // area 4's list is built
  RunResult r = Run(Dialogue());
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Building File List"), std::string::npos) << r.output;
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("tmp")), fs::directory_iterator()), 0);
  for (const std::string& name : OutNames()) EXPECT_EQ(name.find(".cordwain-"), std::string::npos) << name;
}

// A full disk while a staged output is written names the output, not the temporary
// file it is written as (regression: '.cordwain-7130D995.tmp' was named).
TEST_F(RunTest, DiskFullNamesTheOutputNotItsTemporaryFile) {
  BigListCd(*this);
  RunOptions opts = Options(BigListDialogue().Text());
  opts.args = {"-c", "trap '' XFSZ; ulimit -f 200 && exec \"$0\"", CORDWAIN_BINARY};
  RunResult r = cwtest::RunProgram("/bin/sh", opts);
  EXPECT_EQ(r.exitCode, 101) << r.output;
  EXPECT_EQ(r.output.find(".cordwain-"), std::string::npos) << r.output.substr(r.output.size() - 300);
  EXPECT_NE(r.output.find("cordwain: cannot write E:\\CDROM\\002.BBS ("), std::string::npos)
      << r.output.substr(r.output.size() - 300);
}

// The outputs record is read as names in the output directory only: a record holding
// a path (planted, or damaged) never makes a run remove a file anywhere else, and a
// recorded name that the run does not make goes only when it is a plain file there.
TEST_F(RunTest, OutputsRecordNamesOnlyFilesOfTheOutputDirectory) {
  HobbesCd();
  tree.Write("out/victim.txt", "outside the output directory\r\n");
  tree.Write("out/CDROM/sub/inner.txt", "in a directory below\r\n");
  tree.Write("out/CDROM/OLD.TXT", "an earlier run's file\r\n");
  tree.MakeDirs("out/CDROM/OLDDIR");
  tree.Write("out/CDROM/CORDWAIN.OUT", "% planted\r\n..\\victim.txt\r\n../victim.txt\r\nE:\\victim.txt\r\n"
                                       "sub/inner.txt\r\nsub\\inner.txt\r\nOLD.TXT\r\nOLDDIR\r\nCORDWAIN.LCK\r\n");
  RunResult r = Run(Dialogue());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(tree.Read("out/victim.txt"), "outside the output directory\r\n");
  EXPECT_EQ(tree.Read("out/CDROM/sub/inner.txt"), "in a directory below\r\n");
  EXPECT_FALSE(fs::exists(tree.Path("out/CDROM/OLD.TXT")));
  EXPECT_TRUE(fs::is_directory(tree.Path("out/CDROM/OLDDIR")));
  EXPECT_NE(r.output.find("Removed from E:\\CDROM\\, written there by an earlier run and not by this one: OLD.TXT\r\n"),
            std::string::npos)
      << r.output.substr(r.output.size() > 600 ? r.output.size() - 600 : 0);
}

}  // namespace
}  // namespace cwtest
