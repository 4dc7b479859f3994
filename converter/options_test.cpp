/*
 * Checks how the command line becomes switches and a line format, at two levels. The first tables
 * pass an argument text straight to the parsing functions, so their file names are searched like
 * any other word. The later tests install a command line with cw::SetCommandLine and go through
 * ProgramOptionText, which drops the two file names first. That command line is shared by the
 * whole process, so each test that sets one clears it again at its end. Its pointers lead into the
 * test's own strings, which have to stay alive and unchanged until then.
 */
#include "converter/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"

namespace quillon {
namespace {

TEST(FindSwitch, Table) {
  struct Case {
    const char* text;
    const char* switchText;
    bool upper;
    const char* value;
  };
  // Words are split at spaces only and quotes mean nothing to the lookup. The quoted format "%N
  // /Sx" therefore yields the word /Sx" and the value X", while a bare "/" is shorter than "/A"
  // and matches nothing.
  const Case cases[] = {
      {"a.ctl b.mec /A", "/A", true, "+"},
      {"a.ctl b.mec /a", "/A", true, "+"},
      {"a.ctl b.mec /ax", "/A", true, "X"},
      {"a.ctl b.mec /ax", "/A", false, "x"},
      {"a.ctl b.mec", "/A", true, ""},
      {"", "/A", true, ""},
      {"   a.ctl    b.mec   /sD  ", "/S", false, "D"},
      {"a.ctl b.mec /Sd", "/S", false, "d"},
      {"a.ctl b.mec /S /SD", "/S", false, "+"},
      {"a.ctl b.mec /Ax /A", "/A", true, "X"},
      {"a.ctl b.mec \"%N /Sx\"", "/S", true, "X\""},
      {"a.ctl b.mec /A\t/S", "/A", true, "\t/S"},  // a tab belongs to the word
      {"a.ctl b.mec /", "/A", true, ""},
      {"a.ctl b.mec /msg", "/MSG", true, "+"},
      {"a.ctl b.mec /MSGS", "/MSG", true, "S"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindSwitch(c.text, c.switchText, c.upper).str(), c.value) << c.text;
}

// The 81 characters include the switch itself: "/A" takes 2 of them, which leaves 79 of the 100
// x's as the value.
TEST(FindSwitch, WordsAreLookedAtOver81Characters) {
  const std::string word = "/A" + std::string(100, 'x');
  EXPECT_EQ(FindSwitch("a b " + word, "/A", true).str(), std::string(79, 'X'));
}

// Every switch spelling and what it sets: access, sorted, by description, messages.
TEST(ReadSwitches, Table) {
  struct Case {
    const char* words;
    bool access, sorted, byDescription, messages;
  };
  // The first word beginning with the switch decides, even when its value is useless. In "/Ax /A"
  // the value is "X", not "+", so access stays off although a proper /A follows. "/S /SD" gives
  // "+" and sorts by tag, while "/SD /S" gives "D" and sorts by description.
  const Case cases[] = {
      {"", false, false, false, false},
      {"/A", true, false, false, false},
      {"/a", true, false, false, false},
      {"/Ax", false, false, false, false},
      {"/Ax /A", false, false, false, false},
      {"/A /Ax", true, false, false, false},
      {"/S", false, true, false, false},
      {"/s", false, true, false, false},
      {"/SD", false, true, true, false},
      {"/sD", false, true, true, false},
      {"/Sd", false, true, false, false},
      {"/sd", false, true, false, false},
      {"/Sxyz", false, true, false, false},
      {"/S /SD", false, true, false, false},
      {"/SD /S", false, true, true, false},
      {"/MSG", false, false, false, true},
      {"/msg", false, false, false, true},
      {"/Msg", false, false, false, true},
      {"/MSGS", false, false, false, false},
      {"/MSGS /MSG", false, false, false, false},
      {"/A /SD /MSG", true, true, true, true},
      {"\"%N /Sx\"", false, true, false, false},
      {"\"%N /A\" /A", false, false, false, false},  // the format's word /A" comes first
  };
  for (const Case& c : cases) {
    ConverterOptions options;
    // Both fields start away from their defaults, so the checks below fail if ReadSwitches stops
    // resetting them.
    options.acsDialect = true;
    options.areaCount = 5;
    ReadSwitches(std::string("a.ctl b.mec ") + c.words, options);
    EXPECT_EQ(options.withAccess, c.access) << c.words;
    EXPECT_EQ(options.sorted, c.sorted) << c.words;
    EXPECT_EQ(options.sortByDescription, c.byDescription) << c.words;
    EXPECT_EQ(options.messageAreas, c.messages) << c.words;
    EXPECT_FALSE(options.acsDialect);
    EXPECT_EQ(options.areaCount, 0);
  }
}

TEST(LineFormatFrom, Table) {
  struct Case {
    const char* text;
    const char* format;
  };
  // Spaces are trimmed before and after one closing quote is taken off, and leading spaces stay: "
  // %N  " in quotes gives " %N". With two quotes at the end only the last one goes, so %N""
  // becomes %N".
  const Case cases[] = {
      {"a.ctl b.mec", "[lightmagenta]%N:10 [gray]... [cyan]%D"},
      {"a.ctl b.mec /A", "[lightmagenta]%N:10 [gray]... [cyan]%D"},
      {"a.ctl b.mec \"%N %D\"", "%N %D"},
      {"a.ctl b.mec \"\"", ""},
      {"a.ctl b.mec \"%N:5   ", "%N:5"},
      {"a.ctl b.mec \"%N %D\" /A", "%N %D\" /A"},
      {"a.ctl b.mec \" %N  \"  ", " %N"},
      {"a.ctl b.mec \"%N\"\"", "%N\""},
      {"a.ctl b.mec \"", ""},
      {"a.ctl b.mec \"  \"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LineFormatFrom(c.text).str(), c.format) << c.text;
  // A longer format is cut at 255 after its closing quote has been taken off.
  EXPECT_EQ(LineFormatFrom("a b \"" + std::string(300, 'f') + "\"  ").str(), std::string(255, 'f'));
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// The switch lookup reads the whole argument text; it must agree with the system
// layer's text (which is cut at 255) and go on past it.
TEST(WholeArgumentText, AgreesWithTheSystemLayerAndIsWhole) {
  // The arguments cover each quoting case. The two file names stay bare, "%N %D" and the empty
  // argument get quotes, and x"y is left alone because it already holds one. The joined text is
  // shorter than 255 characters, so the whole and the cut version must be equal.
  std::vector<std::string> args = {"quillon", "a.ctl", "b.mec", "/A", "%N %D", "", "x\"y", "/Sd"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  cw::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(cw::WholeArgumentText(), "a.ctl b.mec /A \"%N %D\" \"\" x\"y /Sd");
  EXPECT_EQ(cw::WholeArgumentText(), cw::ArgumentText().str());

  // The file names and their spaces take 12 characters, the quoted f's 302 and one more space
  // follows, so /SD starts at offset 315, well past the cut.
  args.assign({"quillon", "a.ctl", "b.mec", std::string(300, 'f'), "/SD"});
  // The old pointers led into strings that assign has just replaced, so the array is built anew.
  argv.clear();
  for (std::string& a : args) argv.push_back(a.data());
  cw::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(cw::WholeArgumentText().substr(0, 255), cw::ArgumentText().str());
  ConverterOptions options;
  ReadSwitches(options);
  EXPECT_TRUE(options.sortByDescription);  // the word stands beyond the first 255 characters
  cw::SetCommandLine(0, nullptr);
}

// Regression: the switch lookup saw the words of the file names, so an absolute Linux
// path turned switches on: /srv/... sorted, /apps/... guarded, /sys/../tmp/x.ctl sorted.
TEST(ProgramOptionText, LeavesOutTheFileNames) {
  struct Case {
    std::vector<std::string> args;  // after the program name
    const char* text;
    bool access, sorted, byDescription, messages;
    const char* format;
  };
  // Every file name here would set a switch or start a format if it were searched. In the row with
  // "%N /SD" the word found is /SD", whose value D" is not empty and so turns sorting on, but it
  // is not exactly "D", so the key remains the tag. The default format can be given as a plain
  // pointer because its view covers a whole string literal, which ends in a NUL.
  const Case cases[] = {
      {{"/srv/bbs/filearea.ctl", "/apps/max/files.mec"}, "", false, false, false, false, kDefaultLineFormat.data()},
      {{"/sys/../tmp/x.ctl", "/SD.mec"}, "", false, false, false, false, kDefaultLineFormat.data()},
      {{"/A", "/MSG"}, "", false, false, false, false, kDefaultLineFormat.data()},
      {{"/srv/a.ctl", "/apps/b.mec", "/A", "%N %D"}, "/A \"%N %D\"", true, false, false, false, "%N %D"},
      {{"/s/a.ctl", "b.mec", "%N /SD"}, "\"%N /SD\"", false, true, false, false, "%N /SD"},  // the word is /SD"
      {{"a\"b.ctl", "c.mec", "/MSG"}, "/MSG", false, false, false, true, kDefaultLineFormat.data()},
      {{"my /A.ctl", "b.mec", "%N"}, "\"%N\"", false, false, false, false, "%N"},
  };
  for (const Case& c : cases) {
    // The program name has to fill the first place, or the first file name would be taken for it
    // and the options would start one argument late.
    std::vector<std::string> args = {"quillon"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    cw::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(ProgramOptionText(), c.text) << label;
    ConverterOptions options;
    ReadSwitches(options);
    EXPECT_EQ(options.withAccess, c.access) << label;
    EXPECT_EQ(options.sorted, c.sorted) << label;
    EXPECT_EQ(options.sortByDescription, c.byDescription) << label;
    EXPECT_EQ(options.messageAreas, c.messages) << label;
    EXPECT_EQ(ProgramLineFormat().str(), c.format) << label;
  }
  // Leaves no command line behind that points into strings of a finished loop pass.
  cw::SetCommandLine(0, nullptr);
}

}  // namespace
}  // namespace quillon
