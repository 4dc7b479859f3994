// The answers as a sysop gives them, on the real program: piped to standard input (a
// mistake that would stop the run stops it at its line, before anything is written),
// read strictly from an --answers file, saved with --save-answers, and typed on a
// terminal (the mistake said and the question asked again); the defaults shown before
// they are accepted; and the closing summary of a run that wrote no area.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/dialogue.h"
#include "testing/screen.h"

namespace cwtest {
namespace {

namespace fs = std::filesystem;

// A So Much CD on drive D (cd4) whose two directories both have their list.
std::string SoMuchCd(const TempTree& tree) {
  WriteCdTrees(tree);
  tree.Write("cd4/utils/files.bbs", "A.ZIP  An archive\r\n");
  tree.Write("cd4/games/files.bbs", "B.ZIP  A game\r\n");
  return InstallProgram(tree, true);
}

// The answers of a 3.xx run on that CD: `drive` is line 2, `outputDir` line 8.
std::vector<std::string> SoMuchAnswers(const std::string& drive, const std::string& outputDir,
                                       const std::string& extra = "") {
  std::vector<std::string> a = {"3", drive, "4", "Y", "", "N", "A CD", outputDir, "CD", "3", "1", "Normal", "N", "N",
                                "N"};
  if (!extra.empty()) a.push_back(extra);
  a.push_back("");
  a.push_back("Y");
  return a;
}

// Every entry under a directory, relative to it.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir));
  std::sort(names.begin(), names.end());
  return names;
}

// The last 33 characters: the run-time error report.
std::string Report(const std::string& output) { return output.size() < 33 ? "" : output.substr(output.size() - 33); }

// Each mistake that would have stopped the run later stops it at the answer that made
// it, piped answers or not: the line says which line of standard input, what it said
// and why; the exit code is the one the run would have stopped with, and nothing at
// all is written.
TEST(PipedMistakes, StopAtTheAnswerWithTheRunsCode) {
  struct Case {
    const char* what;
    std::string drive, outputDir;
    int line, code;
    std::string reason;  // {x} is the tree's path of x
  };
  const Case cases[] = {
      {"unmapped CD drive", "F:", "E:\\O", 2, 3,
       "drive F: is not mapped; set DOS_DRIVE_F to the host directory that is its root"},
      {"CD drive names nothing", "G:", "E:\\O", 2, 3, "DOS_DRIVE_G names {nosuch}, which does not exist"},
      {"CD image that cannot be read", "H:", "E:\\O", 2, 100, "H: is not a readable CD image: "},
      {"parent missing", "D:", "E:\\NO\\DIR", 8, 3,
       "the output directory E:\\NO\\DIR\\ cannot be used: its parent {out/NO} does not exist"},
      {"a file in the way", "D:", "E:\\AFILE", 8, 3,
       "the output directory E:\\AFILE\\ cannot be used: a file of that name is in the way"},
      {"the drive of a CD image", "D:", "I:\\OUT", 8, 5,
       "the output directory I:\\OUT\\ cannot be used: drive I: is the CD image {good.iso}, which is never written"},
      {"the host's root (an empty answer)", "D:", "", 8, 5,
       "the output directory \\ cannot be used: it is the host's root directory /"},
      {"under /proc", "D:", "C:\\proc\\self", 8, 5,
       "the output directory C:\\proc\\self\\ cannot be used: it lies in /proc, a file system of the kernel's own"},
      {"under /sys, as a host path", "D:", "/sys/kernel", 8, 5,
       "the output directory /sys/kernel\\ cannot be used: it lies in /sys, a file system of the kernel's own"},
      {"another run's lock", "D:", "E:\\CDROM", 8, 33,
       "the output directory E:\\CDROM\\ cannot be used: another run of cordwain (process {pid}) is writing into it"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    std::string program = SoMuchCd(tree);
    tree.Write("out/AFILE", "a file");
    tree.Write("bad.iso", std::string(4096, 'x'));
    fs::copy_file(std::string(CORDWAIN_SOURCE_DIR) + "/examples/cd.iso", tree.Path("good.iso"));
    tree.MakeDirs("out/CDROM");
    // Another run's lock: the directory's own, and the lock file with its process id.
    int lock = open(tree.Path("out/CDROM").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string pid = std::to_string(getpid()) + "\n";
    tree.Write("out/CDROM/CORDWAIN.LCK", pid);
    const std::vector<std::string> before = Entries(tree.Path("out"));

    RunOptions opts = DialogueOptions(tree, "cd4", Answers(SoMuchAnswers(c.drive, c.outputDir)));
    opts.env["DOS_DRIVE_G"] = tree.Path("nosuch");
    opts.env["DOS_DRIVE_H"] = tree.Path("bad.iso");
    opts.env["DOS_DRIVE_I"] = tree.Path("good.iso");
    RunResult r = RunProgram(program, opts);
    close(lock);

    std::string reason = c.reason;
    for (std::size_t open; (open = reason.find('{')) != std::string::npos;) {
      std::size_t close = reason.find('}', open);
      std::string name = reason.substr(open + 1, close - open - 1);
      reason.replace(open, close - open + 1, name == "pid" ? pid.substr(0, pid.size() - 1) : tree.Path(name));
    }
    const std::string typed = c.line == 2 ? c.drive : c.outputDir;
    const std::string line = "cordwain: line " + std::to_string(c.line) + " of standard input (\"" + typed +
                             "\"): " + reason;
    EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("\r\n" + line), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_TRUE(r.output.ends_with("; stopping before anything is written\r\n" + Report(r.output)))
        << c.what << "\n" << r.output;
    EXPECT_TRUE(Report(r.output).starts_with("Runtime error ")) << c.what;
    // Stopped at the question: no preview, no run, not a file made.
    EXPECT_EQ(r.output.find(kClearScreen), std::string::npos) << c.what;
    EXPECT_EQ(Entries(tree.Path("out")), before) << c.what;
    EXPECT_TRUE(IsEmptyDir(tree.Path("cwd"))) << c.what;
    EXPECT_TRUE(IsEmptyDir(tree.Path("tmp"))) << c.what;
  }
}

// Before the mistake the dialogue's bytes are those of old: the stop only replaces what
// came after it. The drive question of old went on to the menu after its advice.
TEST(PipedMistakes, BytesBeforeTheStopAreUnchanged) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  RunResult r = RunProgram(program, DialogueOptions(tree, "cd4", Answers(SoMuchAnswers("D:", "E:\\NO\\DIR"))));
  const std::string before =
      "Enter a description for this CD-ROM :\r\n"
      "Enter the path of the FILEAREA.CTL file to create (eg. C:\\MAX\\FILE\\CD-ROM)\r\n"
      "cordwain: line 8 of standard input";
  EXPECT_NE(r.output.find("Copy the file lists to the hard drive (Y/N)?N\r\n" + before), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("The defaults:"), std::string::npos);
}

// The keys of a run on a terminal, from the version to "Continue": each piece waits for
// its question.
std::vector<Keystrokes> TypedRun(const std::vector<std::pair<std::string, std::string>>& drives,
                                 const std::vector<std::pair<std::string, std::string>>& outputDirs,
                                 const std::string& extra = "") {
  std::vector<Keystrokes> keys = {{"3\r", 50, "Version :"}};
  for (const auto& [typed, after] : drives) keys.push_back({typed + "\r", 50, after});
  keys.insert(keys.end(), {{"4\r", 50, "Select:"},
                           {"y", 50, "(Y/N)?"},
                           {"\r", 50, "[Files.BBS] "},
                           {"n", 50, "(Y/N)?"},
                           {"A CD\r", 50, "CD-ROM :"}});
  for (const auto& [typed, after] : outputDirs) keys.push_back({typed + "\r", 50, after});
  keys.insert(keys.end(), {{"CD\r", 50, "chars) :"},
                           {"3\r", 50, "size (1..38) :"},
                           {"1\r", 50, "(1..65000) :"},
                           {"Normal\r", 50, "areas :"},
                           {"n", 50, "this CD ? (Y/N)?"},
                           {"n", 50, "this CD ? (Y/N)?"},
                           {"n", 50, "FILEAREA.CTL (Y/N)?"}});
  if (!extra.empty()) keys.push_back({extra + "\r", 50, "to continue."});
  keys.push_back({"\r", 50, extra.empty() ? "to continue." : "     "});
  keys.push_back({"y", 50, "settings (Y/N)?"});
  return keys;
}

std::string ScreenOf(const std::string& bytes, int columns = 200) {
  Screen screen(300, columns);
  screen.Feed(bytes);
  return screen.Text();
}

// On a terminal each mistake is said below the answer and the question is asked again;
// the run then goes on with the answer that can be used.
TEST(TypedMistakes, SaidAndAskedAgain) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  tree.MakeDirs("out/CDROM");
  // Another run's lock on the directory, its process id not written yet.
  int lock = open(tree.Path("out/CDROM").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  tree.Write("bad.iso", std::string(4096, 'x'));
  RunOptions opts = DialogueOptions(tree, "cd4", "");
  opts.env["DOS_DRIVE_G"] = tree.Path("nosuch");
  opts.env["DOS_DRIVE_H"] = tree.Path("bad.iso");
  opts.ptyColumns = 200;
  const std::string kDir = "(eg. C:\\MAX\\FILE\\CD-ROM)";
  PtyResult r = RunOnPty(program, opts,
                         TypedRun({{"G:", "(eg. D:) :"}, {"H:", "(eg. D:) :"}, {"D:", "(eg. D:) :"}},
                                  {{"", kDir}, {"E:\\CDROM", kDir}, {"E:\\O", kDir}}));
  close(lock);
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0) << r.run.output;
  const std::string screen = ScreenOf(BeforePreview(r.run.output));
  EXPECT_NE(screen.find("(eg. D:) :G:\nDOS_DRIVE_G names " + tree.Path("nosuch") +
                        ", which does not exist.\nEnter the drive letter for your CD-ROM (eg. D:) :H:\n"
                        "H: is not a readable CD image: "),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(".\nEnter the drive letter for your CD-ROM (eg. D:) :D:\nSelect the type of CD"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(kDir + "\n\nThe output directory \\ cannot be used: it is the host's root directory /.\n"
                        "Enter the path of the FILEAREA.CTL file to create " + kDir + "\nE:\\CDROM\n"
                        "The output directory E:\\CDROM\\ cannot be used: another run of cordwain is writing into it.\n"
                        "Enter the path of the FILEAREA.CTL file to create " + kDir + "\nE:\\O\nArea name prefix"),
            std::string::npos)
      << screen;
  EXPECT_NE(tree.Read("out/O/FILEAREA.CTL").find("FileArea CD001"), std::string::npos);
  EXPECT_FALSE(tree.Exists("CORDWAIN.LCK"));
}

// An answers file is read strictly: a line its question refuses stops the run there,
// naming the line, the question and the text; before it, comments and CR LF lines are
// taken. What was said in a pipe is then asked again or skipped: here it stops.
TEST(AnswersFile, ALineItsQuestionRefusesStopsTheRun) {
  struct Case {
    const char* what;
    int at;            // the answer replaced (0-based in SoMuchAnswers)
    std::string line;  // its text
    std::string said;  // the last line written
  };
  // Two comment lines come first, so the answer at index i is on line i + 3.
  const Case cases[] = {
      {"a pad size with a trailing space", 9, "3 ",
       "Line 12 of answers.txt, \"3 \", does not answer \"Area number pad size (1..38) :\": it takes a whole number, "
       "with nothing before or after it; stopping."},
      {"a yes/no answer that is neither", 5, "x",
       "Line 8 of answers.txt, \"x\", does not answer \"Copy the file lists to the hard drive (Y/N)?\": it takes Y or "
       "N; stopping."},
      {"a version of none", 0, "9", "Line 3 of answers.txt, \"9\", does not answer \"Version :\": it takes 2 or 3; "
                                   "stopping."},
      {"a drive without a colon", 1, "D", "Line 4 of answers.txt, \"D\", does not answer \"Enter the drive letter for "
                                          "your CD-ROM (eg. D:) :\": it takes a drive, such as D:; stopping."},
      {"a CD type the menu has not", 2, "7", "Line 5 of answers.txt, \"7\", does not answer \"Select: (the type of "
                                             "CD)\": it takes a number of the menu, 0 to 4; stopping."},
  };
  for (const Case& c : cases) {
    TempTree tree;
    std::string program = SoMuchCd(tree);
    std::vector<std::string> answers = SoMuchAnswers("D:", "E:\\O");
    answers[static_cast<std::size_t>(c.at)] = c.line;
    tree.Write("cwd/answers.txt", "# the So Much CD\r\n#\r\n" + EachEndedBy(answers, "\r\n"));
    RunOptions opts = DialogueOptions(tree, "cd4", "");
    opts.closedInput = true;
    opts.args = {"--answers", "answers.txt"};
    RunResult r = RunProgram(program, opts);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_TRUE(r.output.ends_with(c.line + "\r\n" + c.said + "\r\n")) << c.what << "\n" << r.output;
    EXPECT_TRUE(IsEmptyDir(tree.Path("out"))) << c.what;
  }
}

// The same answers give the same files from a pipe and from an answers file; the file
// ending early says where, and the mistakes of the pipe stop it the same way.
TEST(AnswersFile, SameFilesAsFromAPipeAndItsEndSaid) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  RunOptions opts = DialogueOptions(tree, "cd4", Answers(SoMuchAnswers("D:", "E:\\P")));
  RunResult piped = RunProgram(program, opts);
  ASSERT_EQ(piped.exitCode, 0) << piped.output;

  tree.Write("cwd/a.txt", "# first the version\n" + Answers(SoMuchAnswers("D:", "E:\\F")));
  opts.input.clear();
  opts.closedInput = true;
  opts.args = {"--answers", "a.txt"};
  RunResult fromFile = RunProgram(program, opts);
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.output;
  // The answers are shown behind their prompts, as typed ones are.
  EXPECT_NE(fromFile.output.find("Version :3\r\nEnter the drive letter for your CD-ROM (eg. D:) :D:\r\n"),
            std::string::npos)
      << fromFile.output;
  std::string p = tree.Read("out/P/FILEAREA.CTL"), f = tree.Read("out/F/FILEAREA.CTL");
  EXPECT_EQ(f.substr(f.find("FileArea")), p.substr(p.find("FileArea")));

  std::vector<std::string> cut = SoMuchAnswers("D:", "E:\\G");
  cut.resize(8);
  tree.Write("cwd/a.txt", Answers(cut));
  RunResult ended = RunProgram(program, opts);
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_TRUE(ended.output.ends_with(
      "Area name prefix (up to 38 chars) :\r\nThe answers file a.txt ended after line 8 while \"Area name prefix\" "
      "waited; stopping.\r\n"))
      << ended.output;

  tree.Write("cwd/a.txt", Answers(SoMuchAnswers("F:", "E:\\G")));
  RunResult unmapped = RunProgram(program, opts);
  EXPECT_EQ(unmapped.exitCode, 3);
  EXPECT_NE(unmapped.output.find("cordwain: line 2 of a.txt (\"F:\"): drive F: is not mapped;"), std::string::npos)
      << unmapped.output;
  EXPECT_FALSE(tree.Exists("out/G"));

  opts.args = {"--answers", "missing.txt"};
  RunResult missing = RunProgram(program, opts);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.output.find("cordwain: cannot read missing.txt (" + tree.Path("cwd/missing.txt") +
                                "): it does not exist\r\n"),
            std::string::npos)
      << missing.output;
}

// A run answered on a terminal saves its answers, each after a comment naming its
// question; the next run from that file asks nothing and writes the same areas.
TEST(SaveAnswers, TypedOnceThenRerunFromTheFile) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  RunOptions opts = DialogueOptions(tree, "cd4", "");
  opts.args = {"--save-answers", "saved.txt"};
  const std::string kDir = "(eg. C:\\MAX\\FILE\\CD-ROM)";
  // A refused answer is not saved: only the one the question took.
  PtyResult typed = RunOnPty(program, opts, TypedRun({{"Q:", "(eg. D:) :"}, {"D:", "(eg. D:) :"}},
                                                     {{"E:\\T", kDir}}, "Type CD"));
  ASSERT_FALSE(typed.run.timedOut);
  ASSERT_EQ(typed.run.exitCode, 0) << typed.run.output;
  EXPECT_EQ(tree.Read("cwd/saved.txt"),
            "# cordwain " CORDWAIN_VERSION_TEXT " answers: cordwain --answers saved.txt\n"
            "# One answer a line; an empty line takes the default.\n"
            "# Version :\n3\n"
            "# Enter the drive letter for your CD-ROM (eg. D:) :\nD:\n"
            "# Select: (the type of CD)\n4\n"
            "# Accept defaults for this type of CD ? (Y/N)?\nY\n"
            "# Enter the name of the files.bbs style listings\n\n"
            "# Copy the file lists to the hard drive (Y/N)?\nN\n"
            "# Enter a description for this CD-ROM :\nA CD\n"
            "# Enter the path of the FILEAREA.CTL file to create\nE:\\T\n"
            "# Area name prefix\nCD\n"
            "# Area number pad size (1..38) :\n3\n"
            "# Start numbering from (1..65000) :\n1\n"
            "# Enter the ACS for these areas\nNormal\n"
            "# Create a file list for this CD ? (Y/N)?\nN\n"
            "# Create an area list for this CD ? (Y/N)?\nN\n"
            "# Add tree-structure defs to FILEAREA.CTL (Y/N)?\nN\n"
            "# Other .CTL statement 1 (an empty line ends them)\nType CD\n"
            "# Other .CTL statement 2 (an empty line ends them)\n\n"
            "# Continue with these settings (Y/N)?\nY\n");

  // The same CD's answers for another directory: only that line changed.
  std::string saved = tree.Read("cwd/saved.txt");
  saved.replace(saved.find("E:\\T\n"), 5, "E:\\R\n");
  tree.Write("cwd/again.txt", saved);
  opts.args = {"--answers", "again.txt"};
  opts.closedInput = true;
  RunResult rerun = RunProgram(program, opts);
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  std::string t = tree.Read("out/T/FILEAREA.CTL"), r = tree.Read("out/R/FILEAREA.CTL");
  EXPECT_NE(t.find("     Type CD\r\n"), std::string::npos) << t;
  EXPECT_EQ(r.substr(r.find("FileArea")), t.substr(t.find("FileArea")));

  // A name that cannot be written stops the program before the first question.
  opts.args = {"--save-answers", "nodir/saved.txt"};
  RunResult bad = RunProgram(program, opts);
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.output.find("cordwain: cannot create nodir/saved.txt (" + tree.Path("cwd/nodir/saved.txt") +
                            "): its parent " + tree.Path("cwd/nodir") + " does not exist\r\n"),
            std::string::npos)
      << bad.output;
  EXPECT_EQ(bad.output.find("Version :"), std::string::npos) << bad.output;
}

// Saved into the answers file being read: a run that stops before its last answer
// leaves the file as it was; one that gets there writes it anew, with its comments.
TEST(SaveAnswers, IntoTheFileReadIsWrittenOnlyAtTheEnd) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  std::vector<std::string> answers = SoMuchAnswers("D:", "E:\\S");
  answers[9] = "3 ";
  const std::string refused = Answers(answers);
  tree.Write("cwd/a.txt", refused);
  RunOptions opts = DialogueOptions(tree, "cd4", "");
  opts.closedInput = true;
  opts.args = {"--answers", "a.txt", "--save-answers", "a.txt"};
  RunResult r = RunProgram(program, opts);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(tree.Read("cwd/a.txt"), refused);

  answers[9] = "3";
  tree.Write("cwd/a.txt", Answers(answers));
  r = RunProgram(program, opts);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string saved = tree.Read("cwd/a.txt");
  EXPECT_NE(saved.find("# Area number pad size (1..38) :\n3\n# Start numbering from"), std::string::npos) << saved;
  r = RunProgram(program, opts);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(tree.Read("cwd/a.txt"), saved);
}

// The defaults of the CD type are shown before they are accepted, to a person and with
// an answers file; piped answers get the bytes of old.
TEST(AcceptDefaults, ShownBeforeTheQuestion) {
  struct Case {
    std::string type;
    std::string line;
  } cases[] = {
      {"1", "The defaults: the master list D:\\Dirs.TXT, 1 header line, columns Dirname and Description."},
      {"2", "The defaults: the master list D:\\Night\\Text\\Dir0, 1 header line, columns Description and Dirno."},
      {"3", "The defaults: the master list D:\\Menu\\DirData.txt, no header line, Multi-Line "
            "Description/Dirname/Filelist."},
      {"4", "The defaults: the master list D:\\Winpower.cfg, no header line, CSV Dirname,Description."},
  };
  for (const Case& c : cases) {
    TempTree tree;
    std::string program = SoMuchCd(tree);
    tree.Write("cwd/a.txt", Answers({"2", "D:", c.type, "N"}));
    RunOptions opts = DialogueOptions(tree, "cd4", "");
    opts.args = {"--answers", "a.txt"};
    RunResult r = RunProgram(program, opts);
    EXPECT_NE(r.output.find("Select:" + c.type + "\r\n" + c.line + "\r\nAccept defaults for this type of CD ? (Y/N)?N"),
              std::string::npos)
        << r.output;

    opts.args.clear();
    opts.input = Answers({"2", "D:", c.type, "N"});
    r = RunProgram(program, opts);
    EXPECT_NE(r.output.find("\x1b[uAccept defaults for this type of CD ? (Y/N)?N\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("The defaults:"), std::string::npos);
  }

  TempTree tree;
  std::string program = SoMuchCd(tree);
  PtyResult typed = RunOnPty(program, DialogueOptions(tree, "cd1", ""),
                             {{"2\r", 50, "Version :"}, {"D:\r", 50, "(eg. D:) :"}, {"1\r", 50, "Select:"},
                              {"n", 50, "(Y/N)?"}, {"\x04", 50, "master list"}});
  EXPECT_NE(ScreenOf(typed.run.output).find("Select:1\n" + cases[0].line + "\nAccept defaults"), std::string::npos)
      << typed.run.output;
}

// The root list of a real 1993 CD has no header line: its first record, \simtel, would
// be dropped by the Hobbes default of one header line. The run is warned before it
// starts, because that line names a directory that is on the CD.
TEST(AcceptDefaults, FirstRecordTakenForAHeaderIsWarnedOf) {
  TempTree tree;
  std::string program = InstallProgram(tree, true);
  // The first lines of that CD's DIRS.TXT, as they are.
  tree.Write("cd/DIRS.TXT",
             "\\simtel                    Simtel 20 Windows 3 files\r\n"
             "\\win3\\access               MS Access utilities\r\n"
             "\\win3\\demo                 Demo Windows Files\r\n");
  tree.MakeDirs("cd/SIMTEL");
  tree.MakeDirs("cd/WIN3/ACCESS");
  const std::string kWarning =
      "Warning: the first line of D:\\Dirs.TXT is taken as a header line and skipped, but it names the directory "
      "D:\\simtel\\ of the CD; if it is a record, answer N to \"Accept defaults\" and give 0 header lines.";
  const std::vector<std::string> answers = {"2", "D:", "1", "Y", "Y", "", "N"};
  tree.Write("cwd/a.txt", Answers(answers));
  RunOptions opts = DialogueOptions(tree, "cd", "");
  opts.args = {"--answers", "a.txt"};
  RunResult r = RunProgram(program, opts);
  EXPECT_NE(r.output.find("Is this where the second column starts (Y/N)?Y\r\n" + kWarning +
                          "\r\nEnter the name of the files.bbs style listings"),
            std::string::npos)
      << r.output;

  // A header line that names nothing on the CD is no record: no warning.
  tree.Write("cd/DIRS.TXT", "Directory                  Description\r\n"
                            "\\win3\\access               MS Access utilities\r\n");
  r = RunProgram(program, opts);
  EXPECT_EQ(r.output.find("Warning: the first line"), std::string::npos) << r.output;

  // Taken as a record (0 header lines), nothing is said.
  tree.Write("cwd/a.txt", Answers({"2", "D:", "1", "N", "", "0", "Y", "Y", "Y", "", "N"}));
  tree.Write("cd/DIRS.TXT",
             "\\simtel                    Simtel 20 Windows 3 files\r\n"
             "\\win3\\access               MS Access utilities\r\n");
  r = RunProgram(program, opts);
  EXPECT_NE(r.output.find("How many header lines are there ?0"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Warning: the first line"), std::string::npos) << r.output;
}

// For Maximus 3.xx a statement that SILT 3 does not know inside a FileArea (the prompt's
// own example, FileOverride) is warned of at its answer; one it knows is not.
TEST(ExtraStatements, UnknownToSiltWarnedOf) {
  TempTree tree;
  std::string program = SoMuchCd(tree);
  const std::string kWarning =
      "Warning: SILT 3 knows no \"FileOverride\" statement in a FileArea and reports \"Unknown statement\" for every "
      "area (it knows ACS, Desc, Download, Upload, FileList, Type, Barricade, MenuName and Override).";
  for (const std::string& extra : {std::string("FileOverride"), std::string("Type CD")}) {
    tree.Write("cwd/a.txt", Answers(SoMuchAnswers("D:", "E:\\O", extra)));
    RunOptions opts = DialogueOptions(tree, "cd4", "");
    opts.args = {"--answers", "a.txt"};
    RunResult r = RunProgram(program, opts);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    bool warned = r.output.find("     " + extra + "\r\n" + kWarning + "\r\n     \r\n") != std::string::npos;
    EXPECT_EQ(warned, extra == "FileOverride") << r.output;

    // From a pipe the dialogue's bytes are those of old.
    opts.args.clear();
    opts.input = Answers(SoMuchAnswers("D:", "E:\\P", extra));
    r = RunProgram(program, opts);
    EXPECT_EQ(r.output.find("Warning: SILT 3"), std::string::npos);
  }
}

// A run that wrote not one area says so, not "Installation complete.", and exits 9; the
// directories counted are the rejected ones only.
TEST(ClosingSummary, NoAreaWrittenIsSaidAndExitsNine) {
  TempTree tree;
  WriteCdTrees(tree);  // no list in either directory
  std::string program = InstallProgram(tree, true);
  RunResult r = RunProgram(program, DialogueOptions(tree, "cd4", Answers(SoMuchAnswers("D:", "E:\\O"))));
  EXPECT_EQ(r.exitCode, 9);
  std::string closing = r.output.substr(r.output.find("\r\n\r\n\r\n   "));
  closing = closing.substr(0, closing.rfind(", ")) ;
  EXPECT_EQ(closing,
            "\r\n\r\n\r\n   No area was written: no directory of the master list could be processed.\a\r\n"
            "\r\nThere were 2 directories which could not be processed.\r\n"
            "Please see E:\\O\\DIRS.BAD for details.\r\n"
            "\r\nTotals: 0 areas written, 0 lists copied, 0 lists built, 2 directories rejected, 0 files listed")
      << r.output;
  EXPECT_EQ(r.output.find("Installation complete"), std::string::npos);

  // A master list without a record.
  tree.Write("cd4/winpower.cfg", "\r\n");
  r = RunProgram(program, DialogueOptions(tree, "cd4", Answers(SoMuchAnswers("D:", "E:\\P"))));
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_NE(r.output.find("   No area was written: the master list holds no directory.\a\r\n\r\nTotals: 0 areas"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace cwtest
