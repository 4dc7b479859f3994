// What the sysop is told before and during the run: SILT's limits as a table, the
// warnings of a real run, and the line that explains a run that stops.
#include "generator/answer_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/dialogue.h"

namespace {

using cwtest::Answers;
using cwtest::TempTree;

TEST(SiltLimits, AreaWarnings) {
  struct Case {
    int version;
    const char* name;
    std::string description;
    std::string warning;
  };
  const Case cases[] = {
      {3, "001", "Tools", ""},
      {3, "001", std::string(107, 'x'), ""},
      {3, "001", std::string(108, 'x'),
       "SILT refuses a description of 108 characters or more (this one has 108)"},
      {3, "001", "Tools; and more", "SILT cuts the description at \";\" (it keeps \"Tools\")"},
      {3, "001", "100% shareware", "SILT cuts the description at \"%\" (it keeps \"100\")"},
      {3, "HOB.001", "Tools", "SILT refuses \".\" in an area name"},
      {3, "HOB.001", "Tools; more",
       "SILT refuses \".\" in an area name and cuts the description at \";\" (it keeps \"Tools\")"},
      // The 2.xx dialect is not read by SILT 3.
      {2, "HOB.001", "Tools; more", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cw::cordwain::AreaWarning(static_cast<std::uint8_t>(c.version), c.name, c.description), c.warning)
        << c.name << " " << c.description;
}

TEST(SiltLimits, PrefixAndAccessWarnings) {
  EXPECT_EQ(cw::cordwain::PrefixWarning(3, "CD"), "");
  EXPECT_EQ(cw::cordwain::PrefixWarning(2, ""), "");
  EXPECT_NE(cw::cordwain::PrefixWarning(3, "").find("empty prefix leaves the division without a name"),
            std::string::npos);
  EXPECT_NE(cw::cordwain::PrefixWarning(3, "HOB.").find("refuses names such as HOB.001"), std::string::npos);
  EXPECT_EQ(cw::cordwain::AccessWarning(3, "Normal/SC!R"), "");
  EXPECT_EQ(cw::cordwain::AccessWarning(2, ""), "");
  EXPECT_NE(cw::cordwain::AccessWarning(3, "").find("empty ACS"), std::string::npos);
  EXPECT_EQ(cw::cordwain::AccessWarning(3, "Normal;x"), "Warning: SILT cuts the ACS at \";\" (it keeps \"Normal\").");
}

// A 3.xx run warns once per area that SILT would refuse or cut, right below its
// progress line; the control file keeps every description whole.
TEST(SiltLimits, RunWarnsOncePerAffectedArea) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  const std::string kLong(110, 'L');
  tree.Write("cd4/winpower.cfg", "UTILS,Tools; and more\r\nGAMES,Games\r\nLONG," + kLong + "\r\n\r\n");
  for (const char* dir : {"utils", "games", "long"}) tree.Write(std::string("cd4/") + dir + "/files.bbs", "A.ZIP x\r\n");
  auto r = cwtest::RunCordwain(tree, "cd4",
                               Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\O", "CD.", "3", "1", "Normal", "N",
                                        "N", "N", "", "Y"}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Area 1, UTILS, Tools; and more\x1b[K\r\nWarning: area CD.001: SILT refuses \".\" in an area "
                          "name and cuts the description at \";\" (it keeps \"Tools\").\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Area 2, GAMES, Games\x1b[K\r\nWarning: area CD.002: SILT refuses \".\" in an area name.\r\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("\r\nWarning: area CD.003: SILT refuses \".\" in an area name and refuses a description of "
                          "108 characters or more (this one has 110).\r\n"),
            std::string::npos);
  std::string ctl = tree.Read("out/O/FILEAREA.CTL");
  EXPECT_NE(ctl.find("FileArea CD.001\r\n   ACS      Normal\r\n   Desc     Tools; and more\r\n"), std::string::npos);
  EXPECT_NE(ctl.find("   Desc     " + kLong + "\r\n"), std::string::npos);

  // With tree definitions the names are numbers only; only the long description is told.
  r = cwtest::RunCordwain(tree, "cd4",
                          Answers({"3", "D:", "4", "Y", "", "N", "A CD", "E:\\P", "CD.", "3", "1", "Normal", "N", "N",
                                   "Y", "", "Y"}));
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.find("Warning: area 002"), std::string::npos);
  EXPECT_NE(r.output.find("Warning: area 001: SILT cuts the description at \";\""), std::string::npos);
  EXPECT_NE(r.output.find("Warning: area 003: SILT refuses a description"), std::string::npos);
}

// A run that stops says first what failed, in words; the report stays the last text
// and the exit code is the run-time error's, as before. An output directory the run could
// not use stops the dialogue at its answer, naming the answer's line, before anything is
// written.
TEST(RunFailureLine, SaysWhatFailed) {
  struct Case {
    const char* what;
    std::string outputDir;
    bool areaList;
    int code;
    std::string line;  // relative host paths in {braces} are filled in below
  };
  const std::string kStop = "; stopping before anything is written";
  const Case cases[] = {
      {"parent missing", "E:\\MISSING\\CDROM", false, 3,
       "line 8 of standard input (\"E:\\MISSING\\CDROM\"): the output directory E:\\MISSING\\CDROM\\ cannot be used: "
       "its parent {out/MISSING} does not exist" + kStop},
      {"a file in the way", "E:\\AFILE", false, 3,
       "line 8 of standard input (\"E:\\AFILE\"): the output directory E:\\AFILE\\ cannot be used: a file of that "
       "name is in the way" + kStop},
      {"drive not mapped", "Q:\\CDROM", false, 3,
       "line 8 of standard input (\"Q:\\CDROM\"): the output directory Q:\\CDROM\\ cannot be used: drive Q: is not "
       "mapped; set DOS_DRIVE_Q to the host directory that is its root" + kStop},
      {"a directory where the control file goes", "E:\\CDROM", true, 105,
       "cannot write E:\\CDROM\\FILEAREA.CTL ({out/CDROM/FILEAREA.CTL}): it could not be created: a directory of that "
       "name is in the way"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    tree.Write("cd4/utils/files.bbs", "A.ZIP x\r\n");
    tree.Write("out/AFILE", "a file");
    tree.MakeDirs("out/CDROM/FILEAREA.CTL");
    auto r = cwtest::RunCordwain(tree, "cd4",
                                 Answers({"3", "D:", "4", "Y", "", "N", "A CD", c.outputDir, "CD", "3", "1", "Normal",
                                          "N", c.areaList ? "Y" : "N", "N", "", "Y"}));
    std::string line = c.line;
    for (std::size_t open; (open = line.find('{')) != std::string::npos;) {
      std::size_t close = line.find('}', open);
      line.replace(open, close - open + 1, tree.Path(line.substr(open + 1, close - open - 1)));
    }
    EXPECT_EQ(r.exitCode, c.code) << c.what;
    ASSERT_GE(r.output.size(), 33u) << c.what;
    std::string report = r.output.substr(r.output.size() - 33);
    EXPECT_EQ(report.substr(0, 14), "Runtime error ") << c.what;
    EXPECT_TRUE(r.output.ends_with("\r\ncordwain: " + line + "\r\n" + report)) << c.what << "\n" << r.output;
  }
}

}  // namespace
