// The host layer as both real programs show it: the console's last line on a terminal,
// a write past the file-size limit, outputs replaced under the spelling on disk, and
// links on the CD that lead off it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_tree.h"

namespace cwtest {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(CORDWAIN_SOURCE_DIR) + "/examples";

/// The bytes as a terminal shows them: its output processing turns each LF into CR LF.
std::string AsOnATerminal(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // A screen clear homes the cursor on a terminal.
  for (std::size_t at = out.find("\x1b[2J"); at != std::string::npos; at = out.find("\x1b[2J", at + 1))
    out.insert(at + 4, "\x1b[H");
  return out;
}

/// A 3.xx control file of `n` file areas, each listed (an area needs its access line).
std::string ControlFile(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "FileArea AREA" + std::to_string(i) + "\r\nACS Normal\r\nDesc Area number " + std::to_string(i) +
            "\r\nEnd FileArea\r\n";
  return text;
}

/// cordwain answered from `answers` (standard input a file, the console wherever the
/// runner puts it), on the sample CD as drive D and `driveE` as drive E.
RunOptions Cordwain(const std::string& driveE, const std::string& answers) {
  RunOptions o;
  o.args = {"-c", "exec \"$0\" < \"$1\"", CORDWAIN_BINARY, answers};
  o.env["DOS_DRIVE_D"] = kExamples + "/cd";
  o.env["DOS_DRIVE_E"] = driveE;
  o.env["TEMP"] = driveE;
  return o;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Regression: quillon's count line ends with CR, and the run-time error report and the
// usage text with no line end at all, so on a terminal the shell's prompt overwrote
// "4 Areas" or ran on after the text.
TEST(ConsoleLineEndTest, ProgramsEndTheirLastLineOnATerminalOnly) {
  TempTree t;
  t.Write("areas.ctl", ControlFile(4));
  t.MakeDirs("e");
  struct Case {
    const char* what;
    std::string program;
    RunOptions options;
    bool endsWithLineEnd;  // the program's own text ends with CR LF already
  };
  RunOptions count;
  count.args = {t.Path("areas.ctl"), t.Path("areas.mec")};
  RunOptions usage;
  RunOptions error;
  error.args = {t.Path("missing.ctl"), t.Path("areas.mec")};
  const Case cases[] = {
      {"quillon's count", QUILLON_BINARY, count, false},
      {"quillon's usage", QUILLON_BINARY, usage, false},
      {"quillon's run-time error", QUILLON_BINARY, error, false},
      {"cordwain's run-time error", "/bin/sh", Cordwain(t.Path("none"), kExamples + "/cordwain-answers.txt"), false},
      {"cordwain's closing advice", "/bin/sh", Cordwain(t.Path("e"), kExamples + "/cordwain-answers.txt"), true},
  };
  for (const auto& c : cases) {
    RunResult piped = cwtest::RunProgram(c.program, c.options);
    ASSERT_FALSE(piped.timedOut) << c.what;
    ASSERT_FALSE(piped.output.empty()) << c.what;
    EXPECT_EQ(piped.output.ends_with("\r\n"), c.endsWithLineEnd) << c.what << ": " << piped.output;
    cwtest::PtyResult pty = cwtest::RunOnPty(c.program, c.options, {});
    ASSERT_FALSE(pty.run.timedOut) << c.what;
    EXPECT_EQ(pty.run.exitCode, piped.exitCode) << c.what;
    // The same bytes on the terminal, and a CR LF after them when they stopped short.
    EXPECT_EQ(pty.run.output, AsOnATerminal(piped.output + (c.endsWithLineEnd ? "" : "\r\n"))) << c.what;
  }
}

// Regression: under `ulimit -f` both programs died by SIGXFSZ (exit 153) without a word.
TEST(FileSizeLimitTest, AWritePastTheLimitIsRunTimeError101) {
  TempTree t;
  t.Write("areas.ctl", ControlFile(200));
  t.MakeDirs("e");
  const std::string limited = "ulimit -f 1 && exec \"$0\" \"$@\"";  // 1 block: 512 bytes
  RunOptions quillon;
  quillon.args = {"-c", limited, QUILLON_BINARY, t.Path("areas.ctl"), t.Path("areas.mec")};
  RunOptions cordwain = Cordwain(t.Path("e"), kExamples + "/cordwain-answers.txt");
  cordwain.args[1] = "ulimit -f 1 && " + cordwain.args[1];
  for (const RunOptions* o : {&quillon, &cordwain}) {
    RunResult r = cwtest::RunProgram("/bin/sh", *o);
    ASSERT_FALSE(r.timedOut) << o->args[2];
    EXPECT_EQ(r.signal, 0) << o->args[2];
    EXPECT_EQ(r.exitCode, 101) << o->args[2];
    auto at = r.output.rfind("Runtime error ");
    ASSERT_NE(at, std::string::npos) << o->args[2] << ": " << r.output;
    EXPECT_EQ(r.output.substr(at, 23), "Runtime error   101 at ") << o->args[2];
    EXPECT_EQ(r.output.size() - at, 33u) << o->args[2];  // the report ends the output
  }
}

// Regression: both programs replace an output by deleting and creating it, and the new
// file took the program's spelling: 'filearea.ctl' became 'FILEAREA.CTL'.
TEST(ReplacedOutputTest, KeepsTheSpellingFoundOnDisk) {
  TempTree t;
  t.Write("areas.ctl", ControlFile(2));
  t.Write("areas.mec", "old");
  RunOptions quillon;
  quillon.args = {"areas.ctl", "AREAS.MEC"};
  quillon.cwd = t.Root();
  RunResult q = cwtest::RunProgram(QUILLON_BINARY, quillon);
  EXPECT_EQ(q.exitCode, 0) << q.output;
  EXPECT_EQ(Names(t.Root()), (std::vector<std::string>{"areas.ctl", "areas.mec"}));
  EXPECT_EQ(t.Read("areas.mec").substr(0, 5), "[CLS]");

  for (const char* name : {"filearea.ctl", "Quillon.Mec", "filelist.txt"}) t.Write(std::string("e/CDROM/") + name, "old");
  RunResult c = cwtest::RunProgram("/bin/sh", Cordwain(t.Path("e"), kExamples + "/cordwain-answers.txt"));
  EXPECT_EQ(c.exitCode, 0) << c.output;
  std::vector<std::string> names = Names(t.Path("e/CDROM"));
  for (const char* name : {"filearea.ctl", "Quillon.Mec", "filelist.txt"}) {
    EXPECT_TRUE(std::count(names.begin(), names.end(), name)) << name;
    EXPECT_NE(t.Read(std::string("e/CDROM/") + name), "old") << name;
  }
  for (const char* name : {"FILEAREA.CTL", "QUILLON.MEC", "FILELIST.TXT"})
    EXPECT_FALSE(std::count(names.begin(), names.end(), name)) << name;
}

// Regression: the directory scanner and the size-and-date lookup followed links off the
// CD, so a CD directory linked to a private host directory got its names into the built
// list, and a listed file linked to a host file got that file's size and date.
TEST(CdLinkTest, NothingALinkLeadsToOffTheCdReachesTheOutputs) {
  TempTree t;
  fs::copy(kExamples + "/cd", t.Path("cd"), fs::copy_options::recursive);
  t.Write("private/id_ed25519", "key");
  t.Write("private/passwords.kdbx", "vault");
  t.Write("host/big.bin", std::string(98765, 'h'));
  fs::remove_all(t.Path("cd/os2/fonts"));  // the sample's directory without a list
  fs::create_directory_symlink(t.Path("private"), t.Path("cd/os2/fonts"));
  fs::remove(t.Path("cd/os2/archive/zip20.txt"));
  fs::create_symlink(t.Path("host/big.bin"), t.Path("cd/os2/archive/zip20.txt"));
  t.MakeDirs("e");
  RunOptions o = Cordwain(t.Path("e"), kExamples + "/cordwain-answers.txt");
  o.env["DOS_DRIVE_D"] = t.Path("cd");
  RunResult r = cwtest::RunProgram("/bin/sh", o);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> texts = {r.output};
  for (const std::string& name : Names(t.Path("e/CDROM"))) texts.push_back(t.Read("e/CDROM/" + name));
  for (std::string text : texts) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* leak : {"id_ed25519", "passwords.kdbx", "98765", "98,765", "98.765"})
      EXPECT_EQ(text.find(leak), std::string::npos) << leak << " in " << text;
  }
  // The file linked off the CD is listed as the CD shows it: not there.
  std::string copied = t.Read("e/CDROM/002.BBS");
  EXPECT_NE(copied.find("ZIP20.TXT"), std::string::npos) << copied;
}

}  // namespace
}  // namespace cwtest
