// quillon's command-line conventions on the real program: --help, -h, --version, and an
// unknown option before the file names; after them a word beginning with "-" is a file
// name or the line format, as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

// quillon run in `tree` with `args`, no standard input.
cwtest::RunResult QuillonIn(const cwtest::TempTree& tree, const std::vector<std::string>& args) {
  cwtest::RunOptions opts;
  opts.args = args;
  opts.cwd = tree.Root();
  opts.closedInput = true;
  return cwtest::RunProgram(QUILLON_BINARY, opts);
}

TEST(QuillonCommandLine, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outputStart;
    std::string errors;
  };
  const std::string kUsage = "Usage: quillon <filearea.ctl> <quillon.mec> [/A] [/S | /SD] [/MSG] [\"format\"]\n";
  const Case cases[] = {
      {{"--help"}, 0, kUsage + "Reads a Maximus area control file", ""},
      {{"-h", "a.ctl", "b.mec"}, 0, kUsage + "Reads a Maximus area control file", ""},
      {{"--version"}, 0, "quillon " CORDWAIN_VERSION_TEXT "\n", ""},
      {{"-x", "a.ctl", "b.mec"}, 2, "", "quillon: unknown option '-x'\n" + kUsage + "Try 'quillon --help' for more.\n"},
      // An option after the file names would be taken for the line format: refused.
      {{"a.ctl", "b.mec", "--help"}, 2, "",
       "quillon: option '--help' after the file names: options come first (a file name that begins with \"-\" goes "
       "after \"--\")\n" + kUsage + "Try 'quillon --help' for more.\n"},
      {{"a.ctl", "--version", "b.mec"}, 2, "",
       "quillon: option '--version' after the file names: options come first (a file name that begins with \"-\" "
       "goes after \"--\")\n" + kUsage + "Try 'quillon --help' for more.\n"},
  };
  for (const Case& c : cases) {
    cwtest::TempTree tree;
    tree.Write("a.ctl", "FileArea One\r\n   ACS Normal\r\nEnd\r\n");
    auto r = QuillonIn(tree, c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args[0];
    EXPECT_TRUE(r.output.starts_with(c.outputStart)) << c.args[0] << "\n" << r.output;
    EXPECT_EQ(r.errors, c.errors) << c.args[0];
    EXPECT_FALSE(tree.Exists("b.mec")) << c.args[0];
  }
}

TEST(QuillonCommandLine, HelpNamesTheEnvironmentAndTheExitCodes) {
  cwtest::RunOptions opts;
  opts.args = {"--help"};
  opts.closedInput = true;
  auto r = cwtest::RunProgram(QUILLON_BINARY, opts);
  for (const char* word : {"/A", "/SD", "/MSG", "%N", "DOS_DRIVE_X", "TEMP", "SOURCE_DATE_EPOCH", "Exit status", "  0 ",
                           "  2 ", "  8 "})
    EXPECT_NE(r.output.find(word), std::string::npos) << word;
  EXPECT_TRUE(r.output.ends_with("\n"));
}

// A line format that begins with "-" comes after the file names: it is no option.
TEST(QuillonCommandLine, DashAfterTheFileNamesIsNoOption) {
  cwtest::TempTree tree;
  tree.Write("a.ctl", "FileArea One\r\n   ACS Normal\r\nEnd\r\n");
  auto r = QuillonIn(tree, {"a.ctl", "b.mec", "- %N"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]- One\r\n");
}

// "--" ends the options: a control file whose name begins with "-" is read, and the
// "--" itself is no file name.
TEST(QuillonCommandLine, DoubleDashEndsTheOptions) {
  cwtest::TempTree tree;
  tree.Write("-x.ctl", "FileArea One\r\n   ACS Normal\r\nEnd FileArea\r\n");
  auto r = QuillonIn(tree, {"--", "-x.ctl", "out.mec"});
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.output.find("Creating out.mec from -x.ctl."), std::string::npos) << r.output;
  EXPECT_EQ(tree.Read("out.mec"), "[CLS][lightmagenta]One        [gray]... [cyan]\r\n");

  // After "--" a word spelt as an option is a name too: here the line format.
  r = QuillonIn(tree, {"--", "-x.ctl", "out2.mec", "--help"});
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(tree.Read("out2.mec"), "[CLS]--help\r\n");
}

}  // namespace
