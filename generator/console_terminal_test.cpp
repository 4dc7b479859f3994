// The dialogue on a real pseudo-terminal, as the sysop sees it: line answers edited with
// the cursor keys, mistakes said when they are typed, code page 437 text on a UTF-8
// terminal, and a wrong number blanked on the terminal's last row. The screen is
// checked through a model of the terminal, the files byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/dialogue.h"
#include "testing/screen.h"

namespace {

using cwtest::Keystrokes;
using cwtest::TempTree;

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kDelete = "\x1b[3~";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kBackspace = "\x7f";

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A So Much CD on drive D with a list in one of its two directories, the output on E.
std::string InstallSoMuchCd(const TempTree& tree, const std::string& masterList) {
  cwtest::WriteCdTrees(tree);
  tree.Write("cd4/winpower.cfg", masterList);
  tree.Write("cd4/utils/files.bbs", "A.ZIP  An archive\r\n");
  tree.Write("cd4/games/files.bbs", "B.ZIP  A game\r\n");
  return cwtest::InstallProgram(tree, true);
}

// The keys of a 3.xx run on the So Much CD, defaults accepted, nothing copied, tree
// definitions on: `description` is typed for the CD and `outputDir` as the output.
std::vector<Keystrokes> SoMuchRun(const std::string& description, const std::string& outputDir) {
  return {{"3\r", 50, "Version :"},
          {"D:\r", 50, "(eg. D:) :"},
          {"4\r", 50, "Select:"},
          {"y", 50, "(Y/N)?"},
          {"\r", 50, "[Files.BBS] "},
          {"n", 50, "(Y/N)?"},
          {description, 50, "CD-ROM :"},
          {outputDir, 50, "CD-ROM)"},
          {"CD\r", 50, "chars) :"},
          {"3\r", 50, "size (1..38) :"},
          {"1\r", 50, "(1..65000) :"},
          {"Normal\r", 50, "areas :"},
          {"n", 50, "this CD ? (Y/N)?"},
          {"n", 50, "this CD ? (Y/N)?"},
          {"y", 50, "FILEAREA.CTL (Y/N)?"},
          {"\r", 50, "to continue."},
          {"y", 50, "settings (Y/N)?"}};
}

/// The dialogue as the screen shows it before the preview clears it (all of the output
/// when there is no preview), on a screen tall enough to keep every row.
std::string DialogueScreen(const cwtest::PtyResult& r, int columns = 80) {
  cwtest::Screen screen(200, columns);
  screen.Feed(cwtest::BeforePreview(r.run.output));
  return screen.Text();
}

/// Everything from the preview on, as the screen shows it.
std::string PreviewScreen(const cwtest::PtyResult& r, int columns = 80) {
  cwtest::Screen screen(200, columns);
  screen.Feed(r.run.output.substr(cwtest::BeforePreview(r.run.output).size()));
  return screen.Text();
}

// Arrows, Home, End, Delete and Backspace edit the answer; Up and F1 do nothing. The
// answer written into FILEAREA.CTL is the text as edited, without any escape sequence.
TEST(LineEditing, CursorKeysEditTheAnswer) {
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\nGAMES,Games\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  std::string keys = std::string("Gmes") + Repeat(kLeft, 3) + "a" + kUp + kF1 + kEnd + " CX" + kBackspace + "D" +
                     kHome + "x" + kLeft + kDelete + kRight + kRight + kHome + kEnd + "\r";
  auto r = cwtest::RunOnPty(program, opts, SoMuchRun(keys, "E:\\O\r"));
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0) << r.run.output;
  std::string ctl = tree.Read("out/O/FILEAREA.CTL");
  EXPECT_NE(ctl.find("FileDivisionBegin CD Normal - Games CD\r\n"), std::string::npos) << ctl;
  EXPECT_EQ(ctl.find('\x1b'), std::string::npos);
  // On the screen the answer stands as edited behind its question's line.
  EXPECT_NE(DialogueScreen(r).find("Enter a description for this CD-ROM :\nGames CD\n"), std::string::npos)
      << DialogueScreen(r);
  EXPECT_TRUE(r.echoRestored);
  EXPECT_TRUE(r.canonicalRestored);
}

// An answer longer than the terminal's width wraps; the cursor keys still reach its
// start, and an insertion there moves the rest of it along both rows.
TEST(LineEditing, AnswerWrappingOverTwoRows) {
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\nGAMES,Games\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  std::string typed = std::string(70, 'b') + std::string(20, 'c');
  std::string keys = typed + Repeat(kLeft, 89) + "a" + kEnd + "d\r";
  auto r = cwtest::RunOnPty(program, opts, SoMuchRun(keys, "E:\\O\r"));
  ASSERT_FALSE(r.run.timedOut);
  std::string answer = "ba" + std::string(69, 'b') + std::string(20, 'c') + "d";
  EXPECT_NE(tree.Read("out/O/FILEAREA.CTL").find("- " + answer + "\r\n"), std::string::npos);
  EXPECT_NE(DialogueScreen(r).find("CD-ROM :\n" + answer.substr(0, 80) + "\n" + answer.substr(80) + "\n"),
            std::string::npos)
      << DialogueScreen(r);
}

// An unmapped drive is named with its variable as soon as it is typed, and asked for
// again; an output directory whose parent is missing is said at once and asked for again,
// so that the run never starts on it.
TEST(TypedMistakes, UnmappedDriveAndMissingParentSaidAndAskedAgain) {
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\nGAMES,Games\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  auto r = cwtest::RunOnPty(program, opts,
                            {{"3\r", 50, "Version :"},
                             {"Q:\r", 50, "(eg. D:) :"},
                             {"D:\r", 50, "(eg. D:) :"},
                             {"0\r", 50, "Select:"}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0);
  EXPECT_NE(DialogueScreen(r).find("(eg. D:) :Q:\nDrive Q: is not mapped; set DOS_DRIVE_Q to the host directory "
                                   "that is its root.\nEnter the drive letter for your CD-ROM (eg. D:) :D:\n"
                                   "Select the type of CD or master list for D:"),
            std::string::npos)
      << DialogueScreen(r);

  auto keys = SoMuchRun("Games\r", "E:\\NO\\DIR\r");
  keys.insert(keys.begin() + 8, Keystrokes{"E:\\O\r", 50, "CD-ROM)"});
  keys.back().bytes = "n";
  opts.ptyColumns = 200;  // the line on one row
  r = cwtest::RunOnPty(program, opts, keys);
  ASSERT_FALSE(r.run.timedOut);
  const std::string kProblem = "The output directory E:\\NO\\DIR\\ cannot be used: its parent " + tree.Path("out/NO") +
                               " does not exist.";
  EXPECT_NE(DialogueScreen(r, 200).find("(eg. C:\\MAX\\FILE\\CD-ROM)\nE:\\NO\\DIR\n" + kProblem +
                                        "\nEnter the path of the FILEAREA.CTL file to create (eg. C:\\MAX\\FILE\\CD-ROM)"
                                        "\nE:\\O\nArea name prefix"),
            std::string::npos)
      << DialogueScreen(r, 200);
  EXPECT_NE(PreviewScreen(r, 200).find("Continue with these settings (Y/N)?N\nAborted"), std::string::npos)
      << PreviewScreen(r, 200);
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("out")));
}

// On a terminal in a UTF-8 locale the CD's code page 437 text is shown as its
// characters, in another locale as its bytes but for the C1 controls; the control file,
// and console text to a pipe, keep the bytes.
TEST(Utf8Terminal, Cp437TextShownThroughTheTable) {
  const std::string kBytes = "Games \xB0\xB1\xB2\xDB \x82t\x82";
  const std::string kShown = "Games \u2591\u2592\u2593\u2588 \u00e9t\u00e9";
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\nGAMES," + kBytes + "\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  opts.env["LC_ALL"] = "C.UTF-8";
  auto r = cwtest::RunOnPty(program, opts, SoMuchRun("A CD\r", "E:\\O\r"));
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_NE(r.run.output.find("Area 2, GAMES, " + kShown), std::string::npos) << r.run.output;
  EXPECT_EQ(r.run.output.find(kBytes), std::string::npos);
  EXPECT_NE(tree.Read("out/O/FILEAREA.CTL").find("   Desc     " + kBytes + "\r\n"), std::string::npos);

  // Another locale: the bytes as they are, but for 0x80 to 0x9F, which are the C1
  // controls of an 8-bit terminal and are shown as '?'.
  opts.env["LC_ALL"] = "C";
  r = cwtest::RunOnPty(program, opts, SoMuchRun("A CD\r", "E:\\P\r"));
  EXPECT_NE(r.run.output.find("Area 2, GAMES, Games \xB0\xB1\xB2\xDB ?t?"), std::string::npos) << r.run.output;
  EXPECT_EQ(r.run.output.find('\x82'), std::string::npos);

  // A pipe in a UTF-8 locale: the bytes as they are.
  opts.env["LC_ALL"] = "C.UTF-8";
  opts.input = cwtest::Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\Q", "CD", "3", "1", "Normal", "N", "N", "Y",
                                "", "Y"});
  auto piped = cwtest::RunProgram(program, opts);
  EXPECT_NE(piped.output.find("Area 2, GAMES, " + kBytes), std::string::npos);
  // The same answers give the same control file, typed or piped.
  EXPECT_EQ(tree.Read("out/Q/FILEAREA.CTL"), tree.Read("out/O/FILEAREA.CTL"));
}

// A wrong number typed on the terminal's last row is blanked on that row: the line end
// is shown only once an answer is taken, so nothing scrolls under the saved position.
TEST(NumberOnLastRow, WrongAnswerBlankedInPlace) {
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  // Banner (3 rows) and version menu (3): the prompt is on the seventh and last row.
  opts.ptyRows = 7;
  auto r = cwtest::RunOnPty(program, opts,
                            {{"x1\r", 50, "Version :"},
                             {"2\r", 50, "\x1b[u  \x1b[u"},
                             {"\x04", 50, "(eg. D:) :"}});
  ASSERT_FALSE(r.run.timedOut);
  cwtest::Screen screen(7, 80);
  screen.Feed(r.run.output);
  EXPECT_NE(screen.Text().find("  3)  Maximus 3.xx\nVersion :2\nEnter the drive letter"), std::string::npos)
      << screen.Text();
  EXPECT_EQ(screen.Text().find("x1"), std::string::npos) << screen.Text();
}

// The preview clears the screen and starts at its top, as on the DOS console: on a tall
// terminal the clear alone left the cursor low on the empty screen, and the preview
// stood at its bottom. To a pipe the clear is the same bytes as ever.
TEST(ScreenClear, ThePreviewStartsAtTheTopOfTheScreen) {
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS,Tools\r\nGAMES,Games\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  opts.ptyRows = 50;
  opts.ptyColumns = 132;
  auto r = cwtest::RunOnPty(program, opts, SoMuchRun("A CD\r", "E:\\O\r"));
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0) << r.run.output;
  cwtest::Screen screen(50, 132);
  screen.Feed(r.run.output);
  EXPECT_EQ(screen.Row(0), "");
  EXPECT_EQ(screen.Row(1), "FileDivisionBegin CD Normal - A CD") << screen.Text();

  opts.input = cwtest::Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\P", "CD", "3", "1", "Normal", "N", "N", "Y",
                                "", "Y"});
  auto piped = cwtest::RunProgram(program, opts);
  EXPECT_NE(piped.output.find("\x1b[2J\r\nFileDivisionBegin"), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find("\x1b[H"), std::string::npos);
}

// A progress line wider than the terminal is cut to its width less one column: a line
// that wrapped left its first row standing when the next area's line was written over
// its last one. To a pipe the line goes out whole, as before.
TEST(ProgressLine, CutToTheTerminalsWidth) {
  const std::string kLong = "Tools, " + std::string(90, 't');
  TempTree tree;
  std::string program = InstallSoMuchCd(tree, "UTILS," + kLong + "\r\nGAMES,Games\r\n\r\n");
  auto opts = cwtest::DialogueOptions(tree, "cd4", "");
  auto r = cwtest::RunOnPty(program, opts, SoMuchRun("A CD\r", "E:\\O\r"));
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0) << r.run.output;
  const std::string kCut = ("Area 1, UTILS, " + kLong).substr(0, 79);
  EXPECT_NE(r.run.output.find("\r" + kCut + "\x1b[K\rArea 2, GAMES, Games\x1b[K"), std::string::npos) << r.run.output;
  std::string screen = PreviewScreen(r);
  EXPECT_EQ(screen.find("Area 1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nArea 2, GAMES, Games\n"), std::string::npos) << screen;

  opts.input = cwtest::Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\P", "CD", "3", "1", "Normal", "N", "N", "Y",
                                "", "Y"});
  auto piped = cwtest::RunProgram(program, opts);
  EXPECT_NE(piped.output.find("\rArea 1, UTILS, " + kLong + "\x1b[K\rArea 2"), std::string::npos) << piped.output;
}

// The caret under the ruler for a second column beyond column 100: on a terminal the
// move keeps its letter (cut to five characters it was 'ESC[115', and the caret became
// its letter, so the caret was never shown); to a pipe the bytes are as before.
TEST(ColumnCaret, AMoveOfThreeDigitsKeepsItsLetter) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  const std::string kSample = "OS2\\UTIL" + std::string(107, ' ') + "Utilities";
  tree.Write("cd1/dirs.txt", "Directory\r\n" + kSample + "\r\n\r\n");
  std::string program = cwtest::InstallProgram(tree, true);
  auto opts = cwtest::DialogueOptions(tree, "cd1", "");
  opts.ptyColumns = 132;
  auto r = cwtest::RunOnPty(program, opts,
                            {{"3\r", 50, "Version :"},
                             {"D:\r", 50, "(eg. D:) :"},
                             {"1\r", 50, "Select:"},
                             {"y", 50, "(Y/N)?"},
                             {"y", 50, "starts (Y/N)?"},
                             {"\x04", 50, "[Files.BBS] "}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_NE(r.run.output.find("\r\x1b[115C^"), std::string::npos) << r.run.output;
  // The caret stands on the ruler's row, in the column where the sample's second text
  // begins.
  const std::string kRuler = "....*....|....*....|....*....|....*....|....*....|....*....|....*....|";
  EXPECT_NE(DialogueScreen(r, 132).find(kSample + "\n" + kRuler + std::string(115 - kRuler.size(), ' ') + "^\n"),
            std::string::npos)
      << DialogueScreen(r, 132);

  opts.input = cwtest::Answers({"3", "D:", "1", "Y", "Y"});
  auto piped = cwtest::RunProgram(program, opts);
  EXPECT_NE(piped.output.find("|\r\x1b[115^\r\n"), std::string::npos) << piped.output;
}

}  // namespace
