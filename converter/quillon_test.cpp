// End-to-end runs of the real quillon binary on small control files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "converter/control_reader.h"
#include "converter/line_format.h"
#include "converter/options.h"
#include "converter/run.h"
#include "support/sz_string.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

using cwtest::RunResult;
using cwtest::TempTree;

// The banner every run starts with, as fixed text around the project's version.
const std::string kBanner =
    "Quillon " CORDWAIN_VERSION_TEXT " - Maximus area control file to MECCA area-list converter\r\n";
const std::string kDefaultFormat = "[lightmagenta]%N:10 [gray]... [cyan]%D";

// The usage text row by row, as the converter has always shown it.
const char* const kUsage =
    " FileArea.CTL to FileArea.MEC converter.\r\n"
    " Both 2.xx and 3.xx .CTL files are supported\r\n"
    "\r\n"
    " USAGE : quillon <filearea.ctl> <quillon.mec> [/A] [/S] [/MSG] [\"format\"]\r\n"
    "    /A       :  Include access permissions in area list.\r\n"
    "                ie. only display areas to users who can access them.\r\n"
    "    /S       :  Sort areas by tag.   /SD  sort by description.\r\n"
    "    /MSG     :  do message areas, not file areas.\r\n"
    "    \"format\" :  format of lines.\r\n"
    "                Default:[lightmagenta]%N:10 [gray]... [cyan]%D\r\n"
    "                %N  : inserts Area Name/Tag.\r\n"
    "                %D  : inserts Area Description\r\n"
    "                %A  : inserts Access level (eg. Normal Extra...)\r\n"
    "                %K  : inserts Access Keys.\r\n"
    "\r\n"
    "                The \":10\" in the default adds spaces to the right of\r\n"
    "                the item inserted to make it exactly 10 chars long.\r\n"
    "                A negative value would add spaces, but not shorten it.\r\n"
    "                adding \":L\",\":R\" or \":C\" would cause left, right or centre\r\n"
    "                justification.\r\n"
    " EG.\r\n"
    "quillon filearea.ctl misc\\filearea.mec /A \"[red]%N:15:R [green]-[yellow] %D:40\"";

// A 3.xx control file: file areas whose reading, tag and description orders all differ,
// a message area, an area without access line, comments and odd indentation.
const char* const kCtl3 =
    "% Maximus 3.xx file areas\r\n"
    "; FileArea Fake\r\n"
    "FileArea Beta\r\n"
    "    ACS Normal/1\r\n"
    "\tDesc   alpha   \r\n"
    "End FileArea\r\n"
    "\r\n"
    "MsgArea Mail\r\n"
    "  ACS Twit\r\n"
    "  Desc Mail area\r\n"
    "End MsgArea\r\n"
    "  FileArea alpha\r\n"
    "ACS Sysop\r\n"
    "Desc Gamma\r\n"
    "End FileArea\r\n"
    "FileArea Gamma\r\n"
    "Desc beta\r\n"
    "   acs   Extra/2/3\r\n"
    "end\r\n"
    "FileArea NoAccess\r\n"
    "Desc none\r\n"
    "End FileArea\r\n";

const std::map<std::string, std::string> kGuard3 = {
    {"Beta", "[ACS Normal/1]"}, {"alpha", "[ACS Sysop/]"}, {"Gamma", "[ACS Extra/2/3]"}, {"Mail", "[ACS Twit/]"}};

// A 2.xx control file: each block has a file side and a message side.
const char* const kCtl2 =
    "; Maximus 2.xx area control file\r\n"
    "Area 1\r\n"
    "   MsgAccess Twit\r\n"
    "   MsgInfo Mail one\r\n"
    "   FileAccess Normal/1\r\n"
    "   FileInfo Files one\r\n"
    "End Area\r\n"
    "\tArea 2\r\n"
    "FileAccess  Extra\r\n"
    "FileInfo    Second files\r\n"
    "MsgInfo     Second mail\r\n"
    "End Area\r\n"
    "Area 3\r\n"
    "MsgAccess Sysop/S\r\n"
    "End Area\r\n";

RunResult Quillon(const TempTree& tree, const std::vector<std::string>& args) {
  cwtest::RunOptions options;
  options.args = args;
  options.cwd = tree.Root();
  options.closedInput = true;
  return cwtest::RunProgram(QUILLON_BINARY, options);
}

std::string Counts(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::to_string(i) + " Areas\r";
  return out;
}

// The console of a run: banner, the run's lines, the counts, and the line that says
// which areas were left out (none when `leftOut` is empty).
std::string Console(const std::string& out, const std::string& ctl, const std::string& format, bool sorting,
                    int areas, const std::string& leftOut = "") {
  std::string text = kBanner + "Creating " + out + " from " + ctl + ".\r\n" + (sorting ? "Sorting.    " : "") +
                     "Using format \"" + format + "\"\r\n" + Counts(areas);
  // The last count ends with a lone CR: a LF keeps it on its own line.
  if (!leftOut.empty()) text += (areas > 0 ? "\n" : "") + leftOut + "\r\n";
  return text;
}

// What kCtl3 leaves out: NoAccess has no ACS line and Mail is a message area, or with
// /MSG the four file areas.
const std::string kCtl3LeftOut = "Left out 2 of 5 areas: 1 has no ACS line, 1 is a message area (listed with /MSG).";
const std::string kCtl3MsgLeftOut = "Left out 4 of 5 areas: 4 are file areas (listed without /MSG).";

// The run-time error report at the end of the console output, and its code.
bool EndsWithRunError(const std::string& console, int code) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %5d at ", code);
  const std::regex report(std::string(head) + "[0-9A-F]{4}:[0-9A-F]{4}\\.$");
  return std::regex_search(console, report);
}

TEST(QuillonUsage, FewerThanTwoArgumentsShowTheUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"a.ctl"}}) {
    TempTree tree;
    const RunResult r = Quillon(tree, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, kBanner + kUsage);
    EXPECT_FALSE(tree.Exists("a.ctl"));
  }
}

// The real binary's first line: the name, a dotted version and what the program does,
// ended by CR LF, whatever the version is.
TEST(QuillonUsage, BannerNamesTheProgramAndItsVersion) {
  TempTree tree;
  const RunResult r = Quillon(tree, {});
  const std::string firstLine = r.output.substr(0, r.output.find('\n') + 1);
  EXPECT_TRUE(std::regex_match(firstLine, std::regex("Quillon [0-9]+(\\.[0-9]+)+ - Maximus area control file to "
                                                     "MECCA area-list converter\r\n")))
      << firstLine;
  EXPECT_EQ(firstLine, kBanner);
}

// Every switch spelling, end to end: the order of the listed areas, the guards, and the
// "Sorting." message. Reading order Beta, alpha, Gamma; by tag alpha, Beta, Gamma; by
// description Beta (alpha), Gamma (beta), alpha (Gamma).
TEST(QuillonSwitches, Table) {
  struct Case {
    std::vector<std::string> words;  // after the two names and before the format
    const char* order;
    bool guards;
    bool sorting;
    const char* format = "%N";
  };
  const Case cases[] = {
      {{}, "Beta,alpha,Gamma", false, false},
      {{"/A"}, "Beta,alpha,Gamma", true, false},
      {{"/a"}, "Beta,alpha,Gamma", true, false},
      {{"/Ax"}, "Beta,alpha,Gamma", false, false},
      {{"/Ax", "/A"}, "Beta,alpha,Gamma", false, false},
      {{"/S"}, "alpha,Beta,Gamma", false, true},
      {{"/s"}, "alpha,Beta,Gamma", false, true},
      {{"/SD"}, "Beta,Gamma,alpha", false, true},
      {{"/sD"}, "Beta,Gamma,alpha", false, true},
      {{"/Sd"}, "alpha,Beta,Gamma", false, true},
      {{"/sd"}, "alpha,Beta,Gamma", false, true},
      {{"/Sxyz"}, "alpha,Beta,Gamma", false, true},
      {{"/S", "/SD"}, "alpha,Beta,Gamma", false, true},
      {{"/SD", "/S"}, "Beta,Gamma,alpha", false, true},
      {{"/MSG"}, "Mail", false, false},
      {{"/msg"}, "Mail", false, false},
      {{"/MSGS"}, "Beta,alpha,Gamma", false, false},
      {{"/A", "/SD", "/MSG"}, "Mail", true, true},
      // The words of the quoted format take part in the lookup as well.
      {{}, "alpha,Beta,Gamma", false, true, "%N /Sx"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a.ctl", kCtl3);
    std::vector<std::string> args = {"a.ctl", "b.mec"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    args.push_back(c.format);
    const RunResult r = Quillon(tree, args);
    std::string expected = "[CLS]";
    std::string order = c.order;
    for (std::size_t start = 0; start < order.size();) {
      std::size_t comma = order.find(',', start);
      if (comma == std::string::npos) comma = order.size();
      const std::string tag = order.substr(start, comma - start);
      expected += (c.guards ? kGuard3.at(tag) : "") + std::string(c.format).replace(0, 2, tag) + "\r\n";
      start = comma + 1;
    }
    const std::string label = ::testing::PrintToString(c.words) + " " + c.format;
    EXPECT_EQ(r.exitCode, 0) << label;
    EXPECT_EQ(tree.Read("b.mec"), expected) << label;
    const bool mail = std::string(c.order) == "Mail";
    EXPECT_EQ(r.output, Console("b.mec", "a.ctl", c.format, c.sorting, mail ? 1 : 4, mail ? kCtl3MsgLeftOut : kCtl3LeftOut))
        << label;
  }
}

// Regression: the switch lookup saw the words of the file names, so an absolute Linux
// path beginning with /S turned sorting on, and one beginning with /A was taken for the
// /A switch, so that the real /A after it was passed over.
TEST(QuillonSwitches, FileNamesTurnNoSwitchOn) {
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  // ".." is taken lexically, so neither /Sys nor /Apps need to exist.
  const std::string ctl = "/Sys/.." + tree.Path("a.ctl");
  const std::string out = "/Apps/.." + tree.Path("b.mec");
  const RunResult r = Quillon(tree, {ctl, out, "/A", "%N"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, Console(out, ctl, "%N", false, 4, kCtl3LeftOut));
  EXPECT_EQ(tree.Read("b.mec"), "[CLS][ACS Normal/1]Beta\r\n[ACS Sysop/]alpha\r\n[ACS Extra/2/3]Gamma\r\n");
  const RunResult msg = Quillon(tree, {"/MSG/.." + tree.Path("a.ctl"), "/SD/.." + tree.Path("c.mec"), "%N"});
  EXPECT_EQ(msg.exitCode, 0) << msg.output;
  EXPECT_EQ(tree.Read("c.mec"), "[CLS]Beta\r\nalpha\r\nGamma\r\n");
}

// The format argument as the shell hands it over: the rebuilt argument text quotes an
// argument from the third on that holds no quote and does not begin with "/".
TEST(QuillonFormat, Table) {
  struct Case {
    std::vector<std::string> args;  // after the two names
    const char* format;             // as shown and used
    const char* firstLine;          // the output's line for Beta
    bool guards;
  };
  const Case cases[] = {
      {{}, kDefaultFormat.c_str(), "[lightmagenta]Beta       [gray]... [cyan]alpha", false},
      {{""}, "", "", false},
      {{"\"%N:6|"}, "%N:6|", "Beta  |", false},
      {{"\"%N:6|   "}, "%N:6|", "Beta  |", false},
      {{"%N %D", "/A"}, "%N %D\" /A", "Beta alpha\" /A", true},
      {{"\"%N\"", "/A"}, "%N\" /A", "Beta\" /A", true},
      {{"/A", "%N: %D"}, "%N: %D", "Beta: alpha", true},
      {{"%D only"}, "%D only", "%D only", false},
      // The format's word /Ax" comes before the switch and wins the lookup.
      {{"%N /Ax", "/A"}, "%N /Ax\" /A", "Beta /Ax\" /A", false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a.ctl", kCtl3);
    std::vector<std::string> args = {"a.ctl", "b.mec"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Quillon(tree, args);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, 0) << label;
    EXPECT_EQ(r.output, Console("b.mec", "a.ctl", c.format, false, 4, kCtl3LeftOut)) << label;
    const std::string out = tree.Read("b.mec");
    const std::string first = std::string("[CLS]") + (c.guards ? "[ACS Normal/1]" : "") + c.firstLine + "\r\n";
    EXPECT_EQ(out.substr(0, first.size()), first) << label;
  }
}

TEST(QuillonDialects, Ctl3WithAccessGuardsAndDefaultFormat) {
  TempTree tree;
  tree.Write("filearea.ctl", kCtl3);
  const RunResult r = Quillon(tree, {"filearea.ctl", "misc.mec", "/A"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, Console("misc.mec", "filearea.ctl", kDefaultFormat, false, 4, kCtl3LeftOut));
  EXPECT_EQ(tree.Read("misc.mec"),
            "[CLS][ACS Normal/1][lightmagenta]Beta       [gray]... [cyan]alpha\r\n"
            "[ACS Sysop/][lightmagenta]alpha      [gray]... [cyan]Gamma\r\n"
            "[ACS Extra/2/3][lightmagenta]Gamma      [gray]... [cyan]beta\r\n");
}

TEST(QuillonDialects, Ctl2FileSideAndMessageSide) {
  struct Case {
    std::vector<std::string> switches;
    const char* output;
    int areas;
    bool sorting;
  };
  const Case cases[] = {
      {{}, "[CLS]1|Files one|Normal|1\r\n2|Second files|Extra|%K\r\n", 3, false},
      {{"/A"}, "[CLS][ifkey]1 [GE Normal]1|Files one|Normal|1\r\n[GE Extra]2|Second files|Extra|%K\r\n", 3, false},
      {{"/MSG"}, "[CLS]1|Mail one|Twit|%K\r\n3||Sysop|S\r\n", 3, false},
      {{"/MSG", "/A"}, "[CLS][GE Twit]1|Mail one|Twit|%K\r\n[ifkey]S [GE Sysop]3||Sysop|S\r\n", 3, false},
      {{"/SD", "/MSG"}, "[CLS]3||Sysop|S\r\n1|Mail one|Twit|%K\r\n", 3, true},
      {{"/S"}, "[CLS]1|Files one|Normal|1\r\n2|Second files|Extra|%K\r\n", 3, true},
  };
  // Area 3 has no file side, area 2 no message side.
  const std::string fileSide = "Left out 1 of 3 areas: 1 has no FileAccess line.";
  const std::string messageSide = "Left out 1 of 3 areas: 1 has no MsgAccess line.";
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("area.ctl", kCtl2);
    std::vector<std::string> args = {"area.ctl", "out.mec"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back("%N|%D|%A|%K");
    const RunResult r = Quillon(tree, args);
    const std::string label = ::testing::PrintToString(c.switches);
    EXPECT_EQ(r.exitCode, 0) << label;
    EXPECT_EQ(tree.Read("out.mec"), c.output) << label;
    const bool messages = std::find(c.switches.begin(), c.switches.end(), "/MSG") != c.switches.end();
    EXPECT_EQ(r.output, Console("out.mec", "area.ctl", "%N|%D|%A|%K", c.sorting, c.areas, messages ? messageSide : fileSide))
        << label;
  }
}

// Once a 3.xx area has been read every line gets the 3.xx guard, 2.xx blocks included.
TEST(QuillonDialects, MixedFileTakesTheAcsGuardForEveryLine) {
  TempTree tree;
  tree.Write("mixed.ctl",
             "Area 1\r\nFileAccess Normal/1\r\nFileInfo Old\r\nEnd Area\r\n"
             "FileArea New\r\nACS Extra\r\nDesc New one\r\nEnd FileArea\r\n");
  const RunResult r = Quillon(tree, {"mixed.ctl", "out.mec", "/A", "%N %D"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.Read("out.mec"), "[CLS][ACS Normal/1]1 Old\r\n[ACS Extra/]New New one\r\n");
}

TEST(QuillonDialects, BodyWithoutEndTakesTheNextAreasLines) {
  TempTree tree;
  tree.Write("a.ctl",
             "FileArea One\r\nACS a\r\nDesc first\r\n"
             "FileArea Two\r\nACS b/2\r\nDesc second\r\nEnd FileArea\r\n"
             "FileArea Three\r\nACS c\r\n");
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec", "%N|%D|%A|%K"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, Console("b.mec", "a.ctl", "%N|%D|%A|%K", false, 2));
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]One|second|b|2\r\nThree||c|%K\r\n");
}

TEST(QuillonDialects, NoWantedAreaGivesClsOnly) {
  TempTree tree;
  tree.Write("a.ctl", "FileArea\r\nACS a\r\nEnd\r\nMsgArea M\r\nACS x\r\nEnd\r\n; nothing\r\n");
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, Console("b.mec", "a.ctl", kDefaultFormat, false, 0, "Left out 1 of 1 area: 1 is a message area (listed with /MSG)."));
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]");
}

TEST(QuillonDialects, ExistingOutputIsReplaced) {
  TempTree tree;
  tree.Write("a.ctl", "FileArea T\r\nACS a\r\nEnd\r\n");
  tree.Write("b.mec", std::string(1000, 'o'));
  EXPECT_EQ(Quillon(tree, {"a.ctl", "b.mec", "%N"}).exitCode, 0);
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]T\r\n");
}

// Regression: a real CD's 2.xx control file, every area with the obsolete "Access"
// line instead of FileAccess, gave "3 Areas", a list of "[CLS]" alone and exit code 0,
// without a word why. One line after the count now says how many were left out and why.
TEST(QuillonLeftOut, LineSaysHowManyAndWhy) {
  std::string obsolete;
  for (int i = 1; i <= 3; ++i) {
    obsolete += "Area HC00" + std::to_string(i) + "\r\n  Access Disgrace/S\r\n  FileInfo Files\r\nEnd Area\r\n";
  }
  struct Case {
    const char* ctl;
    std::vector<std::string> switches;
    int areas;              // the count shown
    const char* leftOut;    // "" when every area read is listed
  };
  const Case cases[] = {
      {obsolete.c_str(), {}, 3, "Left out 3 of 3 areas: 3 have no FileAccess line."},
      {obsolete.c_str(), {"/MSG"}, 3, "Left out 3 of 3 areas: 3 have no MsgAccess line."},
      {"FileArea A\r\nACS x\r\nEnd\r\nFileArea B\r\nEnd\r\n", {}, 2, "Left out 1 of 2 areas: 1 has no ACS line."},
      {"MsgArea M\r\nACS x\r\nEnd\r\nMsgArea N\r\nACS x\r\nEnd\r\n", {}, 0,
       "Left out 2 of 2 areas: 2 are message areas (listed with /MSG)."},
      {"FileArea A\r\nACS x\r\nEnd\r\nMsgArea M\r\nACS x\r\nEnd\r\n", {"/MSG"}, 1,
       "Left out 1 of 2 areas: 1 is a file area (listed without /MSG)."},
      {"Area 1\r\nEnd\r\nFileArea B\r\nEnd\r\nMsgArea M\r\nEnd\r\nFileArea C\r\nACS x\r\nEnd\r\n", {}, 3,
       "Left out 3 of 4 areas: 1 has no FileAccess line, 1 has no ACS line, 1 is a message area (listed with /MSG)."},
      // Every area read is listed, or none is read: no line.
      {"FileArea A\r\nACS x\r\nEnd\r\n", {}, 1, ""},
      {"; nothing\r\nFileArea\r\nACS x\r\nEnd\r\n", {}, 0, ""},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a.ctl", c.ctl);
    std::vector<std::string> args = {"a.ctl", "b.mec"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back("%N");
    const RunResult r = Quillon(tree, args);
    EXPECT_EQ(r.exitCode, 0) << c.leftOut;
    EXPECT_EQ(r.output, Console("b.mec", "a.ctl", "%N", false, c.areas, c.leftOut)) << c.leftOut;
  }
}

// Regression: a control file written by a Linux editor (LF only) was one long line, so
// nothing was listed.
TEST(QuillonHostLines, LfOnlyControlFileIsReadLineByLine) {
  TempTree tree;
  std::string lf = kCtl3;
  for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
  tree.Write("lf.ctl", lf);
  tree.Write("crlf.ctl", kCtl3);
  const RunResult a = Quillon(tree, {"lf.ctl", "lf.mec", "/A"});
  const RunResult b = Quillon(tree, {"crlf.ctl", "crlf.mec", "/A"});
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(b.exitCode, 0);
  EXPECT_EQ(tree.Read("lf.mec"), tree.Read("crlf.mec"));
  EXPECT_NE(tree.Read("lf.mec"), "[CLS]");
}

// Regression: names were cut to 79 characters as DOS cut them, so a long Linux path
// opened (or created) another file than the one named; and the format was taken from
// the argument text cut at 255, so after two long paths it fell back to the default.
TEST(QuillonHostLines, LongPathsAreUsedWhole) {
  TempTree tree;
  const std::string dir = std::string(60, 'd') + "/" + std::string(60, 'e');
  tree.Write(dir + "/filearea.ctl", "FileArea T\r\nACS a\r\nEnd\r\n");
  const std::string ctl = tree.Path(dir + "/filearea.ctl");
  const std::string out = tree.Path(dir + "/quillon.mec");
  ASSERT_GT(out.size(), 79u);
  ASSERT_GT(ctl.size() + out.size(), 255u);
  const RunResult r = Quillon(tree, {ctl, out, "%N"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(tree.Read(dir + "/quillon.mec"), "[CLS]T\r\n");
}

TEST(QuillonErrors, MissingControlFileStopsBeforeAnythingElse) {
  TempTree tree;
  tree.Write("b.mec", "old");
  const RunResult r = Quillon(tree, {"missing.ctl", "b.mec"});
  EXPECT_EQ(r.exitCode, 2);
  // One line says what failed; the report stays the last console text.
  EXPECT_EQ(r.output.substr(0, r.output.size() - 33),
            kBanner + "quillon: cannot read missing.ctl (" + tree.Path("missing.ctl") + "): it does not exist\r\n");
  EXPECT_TRUE(EndsWithRunError(r.output, 2)) << r.output;
  EXPECT_EQ(tree.Read("b.mec"), "old");
}

TEST(QuillonErrors, FileNamesThatLookLikeSwitchesAreFileNames) {
  TempTree tree;
  const RunResult r = Quillon(tree, {"/A", "b.mec"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(EndsWithRunError(r.output, 2)) << r.output;
  EXPECT_FALSE(tree.Exists("b.mec"));
}

TEST(QuillonErrors, DirectoryAsControlFileIsAccessDenied) {
  TempTree tree;
  tree.MakeDirs("dir.ctl");
  tree.Write("b.mec", "old");
  const RunResult r = Quillon(tree, {"dir.ctl", "b.mec"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(EndsWithRunError(r.output, 5)) << r.output;
  EXPECT_EQ(tree.Read("b.mec"), "old");
}

TEST(QuillonErrors, OutputInMissingDirectoryIsPathNotFound) {
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  const RunResult r = Quillon(tree, {"a.ctl", "nodir/b.mec"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output.substr(0, r.output.size() - 33),
            Console("nodir/b.mec", "a.ctl", kDefaultFormat, false, 4, kCtl3LeftOut) + "quillon: cannot create nodir/b.mec (" +
                tree.Path("nodir/b.mec") + "): its parent " + tree.Path("nodir") + " does not exist\r\n");
  EXPECT_TRUE(EndsWithRunError(r.output, 3)) << r.output;
  EXPECT_FALSE(tree.Exists("nodir"));
}

TEST(QuillonErrors, OutputThatIsADirectoryIsAccessDenied) {
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  tree.MakeDirs("out.mec");
  const RunResult r = Quillon(tree, {"a.ctl", "out.mec"});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(EndsWithRunError(r.output, 5)) << r.output;
}

// The list of kCtl3 in the default format, as every test of the output's kinds expects it.
std::string Ctl3List() {
  return "[CLS][lightmagenta]Beta       [gray]... [cyan]alpha\r\n"
         "[lightmagenta]alpha      [gray]... [cyan]Gamma\r\n"
         "[lightmagenta]Gamma      [gray]... [cyan]beta\r\n";
}

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

// Ends the wait of a thread blocked in opening the FIFO at `path` (should quillon not
// have opened its end), by opening the other end for a moment; `forWriting` is the
// end quillon was to open. The thread can then be joined.
void ReleaseFifo(const std::string& path, bool forWriting, std::thread& waiting) {
  const int fd = open(path.c_str(), (forWriting ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
  // A reader waits for the end of the data, so the write end goes first; a writer must
  // find its reader there until it has written.
  if (forWriting && fd >= 0) close(fd);
  waiting.join();
  if (!forWriting && fd >= 0) close(fd);
}

// Regression: the output was deleted and created again, as DOS does, so a link named
// as the output was replaced by a plain file (its target left as it was), and run by
// root `quillon x.ctl /dev/stdout` put a plain file in the place of the /dev/stdout link.
// The output is now opened as the shell's ">" opens it.
TEST(QuillonOutputKinds, LinkIsFollowedAndKept) {
  namespace fs = std::filesystem;
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  tree.Write("lists/target.mec", std::string(5000, 'o'));
  fs::create_symlink("lists/target.mec", tree.Path("link.mec"));
  fs::create_symlink("lists/made.mec", tree.Path("dangling.mec"));
  EXPECT_EQ(Quillon(tree, {"a.ctl", "link.mec"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(tree.Path("link.mec")));
  EXPECT_EQ(tree.Read("lists/target.mec"), Ctl3List());
  // A dangling link gets its target made, as "> dangling.mec" would.
  EXPECT_EQ(Quillon(tree, {"a.ctl", "dangling.mec"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(tree.Path("dangling.mec")));
  EXPECT_EQ(tree.Read("lists/made.mec"), Ctl3List());
}

TEST(QuillonOutputKinds, DevicesAreWrittenToAndKept) {
  namespace fs = std::filesystem;
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  const RunResult null = Quillon(tree, {"a.ctl", "/dev/null"});
  EXPECT_EQ(null.exitCode, 0) << null.output;
  EXPECT_EQ(null.output, Console("/dev/null", "a.ctl", kDefaultFormat, false, 4, kCtl3LeftOut));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Standard output is the test's pipe: the list follows the console's text on it.
  const RunResult out = Quillon(tree, {"a.ctl", "/dev/stdout"});
  EXPECT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(out.output, Console("/dev/stdout", "a.ctl", kDefaultFormat, false, 4, kCtl3LeftOut) + Ctl3List());
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// A FIFO named as the output is written to (its reader gets the list) and stays a FIFO.
// Regression: it was refused with code 5.
TEST(QuillonOutputKinds, FifoIsWrittenToAndKept) {
  namespace fs = std::filesystem;
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  MakeFifo(tree.Path("out.mec"));
  std::string received;
  std::thread reader([&] { received = cwtest::ReadHostFile(tree.Path("out.mec")); });
  const RunResult r = Quillon(tree, {"a.ctl", "out.mec"});
  ReleaseFifo(tree.Path("out.mec"), true, reader);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(received, Ctl3List());
  EXPECT_TRUE(fs::is_fifo(tree.Path("out.mec")));
}

TEST(QuillonOutputKinds, ControlFileFromPipesAndFifos) {
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  // /dev/stdin on a pipe.
  cwtest::RunOptions piped;
  piped.args = {"/dev/stdin", "b.mec"};
  piped.cwd = tree.Root();
  piped.input = kCtl3;
  const RunResult fromStdin = cwtest::RunProgram(QUILLON_BINARY, piped);
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.output;
  EXPECT_EQ(fromStdin.output, Console("b.mec", "/dev/stdin", kDefaultFormat, false, 4, kCtl3LeftOut));
  EXPECT_EQ(tree.Read("b.mec"), Ctl3List());
  // A process substitution, as bash hands it over (/dev/fd/N on a pipe).
  cwtest::RunOptions substituted;
  substituted.args = {"-c", "exec \"$0\" <(cat a.ctl) c.mec", QUILLON_BINARY};
  substituted.cwd = tree.Root();
  substituted.closedInput = true;
  const RunResult fromSubstitution = cwtest::RunProgram("/bin/bash", substituted);
  EXPECT_EQ(fromSubstitution.exitCode, 0) << fromSubstitution.output;
  EXPECT_EQ(tree.Read("c.mec"), Ctl3List());
  // A FIFO whose writer comes after quillon has started.
  MakeFifo(tree.Path("ctl.fifo"));
  std::thread writer([&] { std::ofstream(tree.Path("ctl.fifo"), std::ios::binary) << kCtl3; });
  const RunResult fromFifo = Quillon(tree, {"ctl.fifo", "d.mec"});
  ReleaseFifo(tree.Path("ctl.fifo"), false, writer);
  EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.output;
  EXPECT_EQ(tree.Read("d.mec"), Ctl3List());
}

// Regression: `quillon same.ctl SAME.CTL` replaced the control file by its own menu and
// ended with code 0. An output that names the control file, as DOS would (letter case
// ignored) or through a link or a second hard link, is refused before anything is
// written, with code 5.
TEST(QuillonOutputKinds, OutputNamingTheControlFileIsRefused) {
  namespace fs = std::filesystem;
  struct Case {
    const char* output;
    bool upperTwin;  // a second file SAME.CTL stands beside same.ctl
  };
  const Case cases[] = {
      {"SAME.CTL", false}, {"./same.ctl", false}, {"sub/../Same.Ctl", false}, {"link.ctl", false},
      {"hard.ctl", false}, {"SAME.CTL", true},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("same.ctl", kCtl3);
    tree.MakeDirs("sub");
    fs::create_symlink("same.ctl", tree.Path("link.ctl"));
    fs::create_hard_link(tree.Path("same.ctl"), tree.Path("hard.ctl"));
    if (c.upperTwin) tree.Write("SAME.CTL", "twin");
    const RunResult r = Quillon(tree, {"same.ctl", c.output});
    const std::string label = std::string(c.output) + (c.upperTwin ? " (twin)" : "");
    EXPECT_EQ(r.exitCode, 5) << label;
    const std::string line = "quillon: the output " + std::string(c.output) + " is the control file same.ctl; nothing was written.\r\n";
    EXPECT_EQ(r.output.substr(0, r.output.size() - 33), kBanner + line) << label;
    EXPECT_TRUE(EndsWithRunError(r.output, 5)) << label;
    EXPECT_EQ(tree.Read("same.ctl"), kCtl3) << label;
    if (c.upperTwin) {
      EXPECT_EQ(tree.Read("SAME.CTL"), "twin") << label;
    }
  }
  // Another file of the same directory is no conflict.
  TempTree tree;
  tree.Write("same.ctl", kCtl3);
  EXPECT_EQ(Quillon(tree, {"same.ctl", "same.mec"}).exitCode, 0);
}

TEST(QuillonErrors, OutputInReadOnlyPlaceIsAccessDenied) {
  namespace fs = std::filesystem;
  TempTree tree;
  tree.Write("a.ctl", kCtl3);
  tree.Write("ro/b.mec", "old");
  fs::permissions(tree.Path("ro/b.mec"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(tree.Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  std::string output = tree.Path("ro/b.mec");
  if (std::ofstream(tree.Path("ro/probe"))) {
    // Permissions do not bind root; sysfs refuses new files to everyone.
    output = "/sys/quillon-test.mec";
    if (!fs::is_directory("/sys") || std::ofstream(output)) GTEST_SKIP() << "no read-only place for this user";
  }
  const RunResult r = Quillon(tree, {"a.ctl", output});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(EndsWithRunError(r.output, 5)) << r.output;
  EXPECT_EQ(tree.Read("ro/b.mec"), "old");
}

// Binary garbage before a real area: no crash, and the area behind it is still listed.
TEST(QuillonHostile, BinaryGarbageIsSkipped) {
  std::string garbage;
  unsigned seed = 12345;
  while (garbage.size() < 200000) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 16);
    if (c != 26) garbage += c;  // a Ctrl-Z would end the file
  }
  TempTree tree;
  tree.Write("a.ctl", garbage + "\r\nFileArea After\r\nACS x\r\nDesc d\r\nEnd\r\n");
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec", "%N %D"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string out = tree.Read("b.mec");
  EXPECT_EQ(out.substr(0, 5), "[CLS]");
  EXPECT_NE(out.find("After d\r\n"), std::string::npos);
}

TEST(QuillonHostile, CtrlZEndsTheFile) {
  TempTree tree;
  tree.Write("a.ctl", "FileArea A\r\nACS x\r\nEnd\r\n\x1a" "FileArea B\r\nACS y\r\nEnd\r\n");
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec", "%N"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]A\r\n");
}

TEST(QuillonHostile, NulBytesEndTheTextsTheyStandIn) {
  TempTree tree;
  tree.Write("a.ctl", std::string("\0\0\r\nFileArea A\0B\r\nACS N\0x/1\r\nDesc d\0e\r\nEnd\r\n", 44));
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec", "/A", "%N|%D|%A|%K"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.Read("b.mec"), "[CLS][ACS N/1]A|d|N|1\r\n");
}

TEST(QuillonHostile, HundredThousandCharacterLinesAreCut) {
  TempTree tree;
  const std::string longText(100000, 'x');
  tree.Write("a.ctl", longText + "FileArea No\r\nFileArea " + longText + "\r\nACS a\r\nDesc " + longText + "\r\nEnd\r\n");
  const RunResult r = Quillon(tree, {"a.ctl", "b.mec", "%N|%D"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(tree.Read("b.mec"), "[CLS]" + (std::string(246, 'x') + "|" + std::string(250, 'x')).substr(0, 255) + "\r\n");
}

// Regression: each switch lookup walked the command line again for every word, so a
// command line of 30000 words took seconds.
TEST(QuillonHostile, ManyArgumentsDoNotSlowTheSwitchLookup) {
  TempTree tree;
  tree.Write("a.ctl", "FileArea T\r\nACS a\r\nEnd\r\n");
  cwtest::RunOptions options;
  options.args = {"a.ctl", "b.mec"};
  for (int i = 0; i < 30000; ++i) options.args.push_back("w" + std::to_string(i));
  options.args.push_back("/S");
  options.cwd = tree.Root();
  options.closedInput = true;
  options.timeoutSeconds = 20;
  const RunResult r = cwtest::RunProgram(QUILLON_BINARY, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("Sorting.    "), std::string::npos);
}

// 40000 areas: the first 16380 are listed, each further one is reported and left out,
// and the run goes on to the end. Regression: the count shown was held in 16 bits and
// went negative after 32767.
TEST(QuillonHostile, FortyThousandAreasOverflowTheListAndAreCounted) {
  std::string ctl;
  for (int i = 0; i < 40000; ++i) ctl += "FileArea T" + std::to_string(i) + "\r\nACS N\r\nEnd\r\n";
  TempTree tree;
  tree.Write("a.ctl", ctl);
  for (const char* order : {"", "/S"}) {
    std::vector<std::string> args = {"a.ctl", "b.mec", "%N"};
    if (*order) args.insert(args.begin() + 2, order);
    const RunResult r = Quillon(tree, args);
    EXPECT_EQ(r.exitCode, 0);
    const std::string report = "Option Collection Error: Collection Overflow info:16380\r\n";
    std::size_t reports = 0;
    for (std::size_t p = 0; (p = r.output.find(report, p)) != std::string::npos; p += report.size()) ++reports;
    EXPECT_EQ(reports, 40000u - 16380u);
    EXPECT_NE(r.output.find("16380 Areas\r16381 Areas\r" + report + "16382 Areas\r"), std::string::npos);
    EXPECT_NE(r.output.find("32767 Areas\r" + report + "32768 Areas\r"), std::string::npos);
    const std::string leftOut = "Left out 23620 of 40000 areas: 23620 are past the list's limit of 16380.\r\n";
    EXPECT_EQ(r.output.substr(r.output.size() - leftOut.size() - report.size() - 12), "40000 Areas\r" + report + leftOut);
    const std::string out = tree.Read("b.mec");
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = out.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(lines, 16380u);
    EXPECT_EQ(out.substr(0, 9), "[CLS]T0\r\n");
    EXPECT_EQ(out.find("T16380\r\n"), std::string::npos);
    const std::string last = *order ? "\nT9999\r\n" : "\nT16379\r\n";
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
  }
}

// The BBS's own checker: MECCA for every .MEC in a directory (and SILT for its 3.xx
// control files). Empty when this machine does not have the tools.
std::string BbsChecker() {
  const std::string checker = std::string(BBS_TOOLS_DIR) + "/check-bbs-outputs";
  return access(checker.c_str(), X_OK) == 0 ? checker : std::string();
}

RunResult CheckBbsOutputs(const std::string& dir) {
  cwtest::RunOptions options;
  options.args = {dir};
  options.closedInput = true;
  options.timeoutSeconds = 120;
  return cwtest::RunProgram(BbsChecker(), options);
}

// A control file as cordwain writes one from a CD whose master list holds brackets,
// and descriptions a sysop may type: MECCA must show them, not read them as tokens.
const char* const kBracketCtl =
    "FileArea 003\r\n  ACS Normal\r\n  Desc Communications [modems]\r\nEnd FileArea\r\n"
    "FileArea [new]\r\n  ACS Extra/1\r\n  Desc [cls]Cleared screen [[twice]\r\nEnd FileArea\r\n";

// Regression: descriptions were copied into the MECCA source as they were, so the list
// made from the sample CD's own FILEAREA.CTL failed in MECCA ("Undefined symbol:
// 'modems'") and a description "[cls]..." would have been run as a token.
TEST(QuillonMecca, BracketsOfValuesAreDoubledAndTheListsCompile) {
  if (BbsChecker().empty()) GTEST_SKIP() << "check-bbs-outputs not found in " BBS_TOOLS_DIR " (set BBS_TOOLS_DIR)";
  const std::string examples = std::string(CORDWAIN_SOURCE_DIR) + "/examples/";
  TempTree tree;
  tree.Write("ctl/brackets.ctl", kBracketCtl);
  tree.MakeDirs("mec");
  const std::vector<std::vector<std::string>> runs = {
      {examples + "filearea-3xx.ctl", "mec/files.mec"},
      {examples + "filearea-3xx.ctl", "mec/filesA.mec", "/A", "/S"},
      {examples + "filearea-3xx.ctl", "mec/filesF.mec", "/A", "[yellow]%N:8 [white]%D:30 [gray](%A/%K)"},
      {examples + "area-2xx.ctl", "mec/area.mec"},
      {examples + "area-2xx.ctl", "mec/mailA.mec", "/MSG", "/A", "[yellow]%N:4[white]%D"},
      {"ctl/brackets.ctl", "mec/brackets.mec"},
      {"ctl/brackets.ctl", "mec/bracketsA.mec", "/A", "[cyan]%N:6:C|%D:24 %K"},
  };
  for (const std::vector<std::string>& args : runs) {
    const RunResult r = Quillon(tree, args);
    EXPECT_EQ(r.exitCode, 0) << args[1] << ": " << r.output;
  }
  EXPECT_EQ(tree.Read("mec/brackets.mec"),
            "[CLS][lightmagenta]003        [gray]... [cyan]Communications [[modems]\r\n"
            "[lightmagenta][[new]      [gray]... [cyan][[cls]Cleared screen [[[[twice]\r\n");
  EXPECT_EQ(tree.Read("mec/bracketsA.mec"),
            "[CLS][ACS Normal/][cyan]  003 |Communications [[modems]  %K\r\n"
            "[ACS Extra/1][cyan] [[new]|[[cls]Cleared screen [[[[tw 1\r\n");
  const RunResult check = CheckBbsOutputs(tree.Path("mec"));
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  std::size_t compiled = 0;
  for (std::size_t p = 0; (p = check.output.find(".mec: OK", p)) != std::string::npos; ++p) ++compiled;
  EXPECT_EQ(compiled, runs.size()) << check.output;

  // The check has teeth: the same line with a single bracket does not compile.
  tree.Write("bad/bad.mec", "[CLS][cyan]Communications [modems]\r\n");
  EXPECT_NE(CheckBbsOutputs(tree.Path("bad")).exitCode, 0);
}

// A control file of 16380 areas as varied as real ones: both dialects' file areas,
// message areas, comments, other statements, brackets, percent signs, tokens and NUL
// bytes in the texts, descriptions that share long beginnings, a few lines longer than
// 255, and LF-only line ends among the CR LF ones.
std::string ManyAreas() {
  const char* const words[] = {"Utilities", "UTILITIES", "games", "[new]", "50%", "%D", "FidoNet Echo:", "_old",
                               "Shareware for", "x"};
  unsigned seed = 16380;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string ctl = "% many areas\r\n";
  for (int i = 0; i < 16380; ++i) {
    const char* end = next(9) == 0 ? "\n" : "\r\n";
    std::string tag = "T" + std::to_string(next(3000));
    if (next(5) == 0) tag = "[" + tag + "]";
    std::string description;
    for (unsigned k = next(7); k > 0; --k) description += std::string(words[next(std::size(words))]) + " ";
    if (next(200) == 0) description += std::string(300, 'L');
    if (next(500) == 0) description += std::string(1, '\0') + "hidden";
    const std::string keys = next(3) == 0 ? "" : "/" + std::to_string(next(10));
    if (next(4) == 0) {
      ctl += "Area " + tag + end + "  FileAccess Normal" + keys + end + "  FileInfo " + description + end;
      ctl += "  MsgAccess Twit" + std::string(end) + "End Area" + end;
    } else {
      ctl += std::string(next(2) ? "FileArea " : "MsgArea ") + tag + end;
      if (next(20) != 0) ctl += "   ACS      " + std::string(next(2) ? "Normal" : "Extra") + keys + end;
      ctl += "   Desc     " + description + end + "   Download D:\\X" + std::to_string(i) + "\\" + end;
      ctl += "; a comment" + std::string(end) + "End FileArea" + end;
    }
  }
  return ctl;
}

// The area list of the formatter's rules for `ctl`: the areas read line by line from
// memory, kept in reading order or ordered by key (letter case ignored, an entry read
// later before an earlier one of an equal key), each line made by FormatAreaLine.
std::string ListByTheRules(const std::string& ctl, quillon::ConverterOptions options) {
  quillon::MemoryLines lines(ctl);
  std::vector<quillon::AreaEntry> areas;
  while (!lines.AtEnd()) {
    const quillon::AreaHeader header = quillon::ReadAreaHeader(lines);
    if (header.tag.empty() || !quillon::IsWantedKind(header.kind, options)) continue;
    const quillon::AreaBody body = quillon::ReadAreaBody(lines, header.kind, options);
    if (body.accessSeen && areas.size() < quillon::AreaEntries::kMaxEntries) {
      areas.push_back(quillon::MakeAreaEntry(header.tag, body.accessLevel, body.accessKeys, body.description));
    }
  }
  std::vector<std::size_t> order(areas.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  if (options.sorted) {
    const auto key = [&](std::size_t i) {
      return (options.sortByDescription ? areas[i].description : areas[i].tag).c_str();
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cw::SzCompareNoCase(key(a), key(b)) < 0; });
  } else {
    std::reverse(order.begin(), order.end());
  }
  std::string list = "[CLS]";
  for (const std::size_t i : order) list += quillon::FormatAreaLine(options.lineFormat, areas[i], options) + "\r\n";
  return list;
}

// The 16380-area case: quillon's lists are, byte for byte, those of the rules, in every
// order and with and without guards.
TEST(QuillonDifferential, SixteenThousandAreasAsTheRulesListThem) {
  TempTree tree;
  const std::string ctl = ManyAreas();
  tree.Write("many.ctl", ctl);
  struct Case {
    std::vector<std::string> switches;
    const char* format;
  };
  const Case cases[] = {
      {{}, kDefaultFormat.c_str()}, {{"/S"}, "%N:8:C|%D:30:L|%A %K"}, {{"/SD", "/A"}, "[cyan]%N %D:-12"},
      {{"/A", "/MSG"}, "%N %D"},   {{"/SD"}, "%D%N:5 %n"},            {{"/S", "/A"}, "%N:-300|%D:200"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"many.ctl", "many.mec"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back(c.format);
    const RunResult r = Quillon(tree, args);
    const std::string label = ::testing::PrintToString(c.switches) + " " + c.format;
    ASSERT_EQ(r.exitCode, 0) << label;
    // The options as quillon takes them from the words after the file names.
    std::string text;
    for (std::size_t i = 2; i < args.size(); ++i) {
      const bool quoted = i == args.size() - 1;
      text += (i > 2 ? " " : "") + std::string(quoted ? "\"" : "") + args[i] + (quoted ? "\"" : "");
    }
    quillon::ConverterOptions options;
    quillon::ReadSwitches(text, options);
    options.lineFormat = quillon::LineFormatFrom(text);
    const std::string expected = ListByTheRules(ctl, options);
    const std::string written = tree.Read("many.mec");
    ASSERT_EQ(written.size(), expected.size()) << label;
    EXPECT_TRUE(written == expected) << label;
  }
}

// The bundled samples, as the README and the demo show them.
TEST(QuillonExamples, SamplesConvert) {
  const std::string dir = std::string(CORDWAIN_SOURCE_DIR) + "/examples/";
  TempTree tree;
  const RunResult a = Quillon(tree, {dir + "filearea-3xx.ctl", "files.mec", "/A", "/S"});
  EXPECT_EQ(a.exitCode, 0) << a.output;
  EXPECT_EQ(tree.Read("files.mec"),
            "[CLS][ACS Extra/1][lightmagenta]Comms      [gray]... [cyan]Terminal programs, mailers and FOSSIL drivers\r\n"
            "[ACS Normal/G][lightmagenta]Games      [gray]... [cyan]Shareware games for DOS and OS/2\r\n"
            "[ACS Sysop/][lightmagenta]Sysop      [gray]... [cyan]The sysop's own tools\r\n"
            "[ACS Normal/][lightmagenta]Uploads    [gray]... [cyan]New uploads, not yet checked\r\n");
  const RunResult b = Quillon(tree, {dir + "area-2xx.ctl", "mail.mec", "/MSG", "/A", "[yellow]%N:4[white]%D"});
  EXPECT_EQ(b.exitCode, 0) << b.output;
  EXPECT_EQ(tree.Read("mail.mec"),
            "[CLS][GE Normal][yellow]1   [white]General chat\r\n"
            "[ifkey]2 [GE Extra][yellow]2   [white]Programming echo\r\n"
            "[GE Sysop][yellow]9   [white]Sysop mail\r\n");
}

}  // namespace
