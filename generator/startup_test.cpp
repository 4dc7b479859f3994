// The command line's conventions and where the font is found, on the real program.
#include "generator/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/dialogue.h"

namespace {

using cwtest::TempTree;

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outputStart;
    std::string errors;
  };
  const std::string kUsage = "Usage: cordwain [--diz] [--answers FILE] [--save-answers FILE] [< answers.txt]\n";
  const std::string kUnknown = kUsage + "Try 'cordwain --help' for more.\n";
  const std::string kNoFiles =
      "cordwain takes no file names; to answer its questions from a file, give it as\n"
      "  cordwain --answers answers.txt   (read strictly: a wrong line stops the run)\n"
      "or\n"
      "  cordwain < answers.txt\n";
  const Case cases[] = {
      {{"--help"}, 0, kUsage + "Makes Maximus file areas", ""},
      {{"-h"}, 0, kUsage + "Makes Maximus file areas", ""},
      {{"-h", "-x"}, 0, "Usage: cordwain", ""},
      {{"--version"}, 0, "cordwain " CORDWAIN_VERSION_TEXT "\n", ""},
      {{"-x"}, 2, "", "cordwain: unknown option '-x'\n" + kUnknown},
      {{"--verbose", "--help"}, 2, "", "cordwain: unknown option '--verbose'\n" + kUnknown},
      // The answers file given without "<": said, not ignored.
      {{"answers.txt"}, 2, "", "cordwain: unexpected argument 'answers.txt': " + kNoFiles + kUnknown},
      // An option after it is no reason to take it.
      {{"foo", "--diz"}, 2, "", "cordwain: unexpected argument 'foo': " + kNoFiles + kUnknown},
      // "--" ends the options: what follows is no option, and cordwain takes no file.
      {{"--", "--diz"}, 2, "", "cordwain: unexpected argument '--diz': " + kNoFiles + kUnknown},
      {{"--diz", "--"}, 0, "CORDWAIN " CORDWAIN_VERSION_TEXT, ""},
      {{"--answers"}, 2, "", "cordwain: option '--answers' needs a file name after it\n" + kUnknown},
  };
  for (const Case& c : cases) {
    TempTree tree;
    auto opts = cwtest::DialogueOptions(tree, "cd", cwtest::Answers({"2", "D:", "0"}));
    opts.args = c.args;
    auto r = cwtest::RunProgram(cwtest::InstallProgram(tree, true), opts);
    EXPECT_EQ(r.exitCode, c.code) << c.args[0];
    EXPECT_TRUE(r.output.starts_with(c.outputStart)) << c.args[0] << "\n" << r.output;
    EXPECT_EQ(r.errors, c.errors) << c.args[0];
    EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("cwd")));
  }
}

// The help says what the program reads and how it ends; it is the whole output.
TEST(CommandLine, HelpNamesTheEnvironmentAndTheExitCodes) {
  TempTree tree;
  auto opts = cwtest::DialogueOptions(tree, "cd", "");
  opts.args = {"--help"};
  auto r = cwtest::RunProgram(cwtest::InstallProgram(tree, true), opts);
  for (const char* word : {"DOS_DRIVE_X", "TEMP", "SOURCE_DATE_EPOCH", "CORDWAIN_DIZ_SECONDS", "< answers.txt",
                           "Exit status", "  0 ", "  1 ", "  2 ", "  8 ", "../share/cordwain/"})
    EXPECT_NE(r.output.find(word), std::string::npos) << word;
  EXPECT_TRUE(r.output.ends_with(".\n"));
  // Only the help: no banner before it.
  const std::string banner = cw::cordwain::ProgramBanner();
  EXPECT_EQ(r.output.find(banner.substr(0, banner.find('\r'))), std::string::npos);
}

// An installed program finds its font in ../share/cordwain/, and draws the boxes of
// FILELIST.TXT with it; a font beside the program comes first.
TEST(FontLocation, ShareDirectoryBesideBin) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  tree.Write("cd4/utils/files.bbs", "A.ZIP x\r\n");
  std::string program = cwtest::InstallProgram(tree, false);
  std::string font(2048, '\0');
  font[8 * 'C'] = '\xFF';  // the top row of "C" filled, the rest of the font blank
  tree.Write("share/cordwain/Normal.88", font);
  auto opts = cwtest::DialogueOptions(tree, "cd4",
                                      cwtest::Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\O", "C", "1", "1",
                                                       "Normal", "Y", "N", "N", "", "Y"}));
  auto r = cwtest::RunProgram(program, opts);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos);
  EXPECT_NE(tree.Read("out/O/FILELIST.TXT").find("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"), std::string::npos);

  // Beside the program it wins: that font is blank.
  tree.Write("bin/Normal.88", std::string(2048, '\0'));
  opts.input = cwtest::Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\P", "C", "1", "1", "Normal", "Y", "N", "N",
                                "", "Y"});
  r = cwtest::RunProgram(program, opts);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.Read("out/P/FILELIST.TXT").find("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"), std::string::npos);
}

}  // namespace

namespace {

// The manual page's text with the roff escapes of its words undone ('\-' is '-').
std::string ManualText(const std::string& relative) {
  std::string text = cwtest::ReadHostFile(std::string(CORDWAIN_SOURCE_DIR) + "/" + relative);
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  return text;
}

// Every option the help names is in the manual page too, and what a user looks for
// there: the answers files, the CD images, the descriptions and the exit codes.
TEST(ManualPages, NameWhatTheHelpNames) {
  struct Page {
    const char* binary;
    const char* page;
    std::vector<std::string> words;
  };
  const Page pages[] = {
      {CORDWAIN_BINARY, "generator/cordwain.1",
       {"--diz", "--answers", "--save-answers", "--help", "--version", ".SH CD IMAGES", "DOS_DRIVE_", "Totals:",
        "stopping before anything is written", ".B 9", "/proc", "Accept defaults for this type of CD ?"}},
      {QUILLON_BINARY, "converter/quillon.1", {"--help", "--version", ".B --\n", "CD image", "after the file names"}},
  };
  for (const Page& p : pages) {
    std::string manual = ManualText(p.page);
    for (const std::string& word : p.words) EXPECT_NE(manual.find(word), std::string::npos) << p.page << ": " << word;
    cwtest::RunOptions opts;
    opts.args = {"--help"};
    opts.closedInput = true;
    std::string help = cwtest::RunProgram(p.binary, opts).output;
    // Each option of the help ("  -h, --help", "      --answers FILE").
    for (std::size_t at = help.find("\n  "); at != std::string::npos; at = help.find("\n  ", at + 1)) {
      std::size_t start = help.find_first_not_of(' ', at + 1);
      if (help.compare(start, 2, "--") != 0 && help.compare(start, 2, "-h") != 0) continue;
      std::string option = help.substr(start, help.find_first_of(" ,\n", start) - start);
      EXPECT_NE(manual.find(option), std::string::npos) << p.page << " lacks " << option;
    }
  }
}

}  // namespace
