// The set-up dialogue, run end to end on the real program with answers on standard input.
#include "generator/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/prompts.h"
#include "testing/dialogue.h"

namespace {

using cwtest::Answers;
using cwtest::BeforePreview;
using cwtest::NumberPromptBytes;
using cwtest::NumberRetryBytes;
using cwtest::RunCordwain;
using cwtest::TempTree;

const std::string kBanner = std::string("CORDWAIN ") + CORDWAIN_VERSION_TEXT +
                            " - Maximus file areas from a CD-ROM master list\r\n"
                            "Writes FILEAREA.CTL, copies and lists the CD's file lists.\r\n"
                            "\r\n";

const std::string kVersionMenu =
    ".CTL file version :\r\n"
    "  2)  Maximus 2.xx\r\n"
    "  3)  Maximus 3.xx\r\n";

const std::string kDrivePrompt = "Enter the drive letter for your CD-ROM (eg. D:) :";

// The CD-type menu for drive D: byte for byte, fields in columns 22, 37 and 60.
const std::string kTypeMenuD =
    "Select the type of CD or master list for D:\r\n"
    "1) \"Hobbes OS/2\"     columns        Dirname                Description\r\n"
    "2) \"Nightowl\"        columns        Description            Dirno\r\n"
    "3) \"Super OZ\"        Multi-Line     Description/Dirname/Filelist\r\n"
    "4) \"So Much\"         CSV            Dirname,Description\r\n"
    "\r\n"
    "0) Quit.\r\n" +
    NumberPromptBytes("Select:");

const std::string kRuler =
    "....*....|....*....|....*....|....*....|....*....|....*....|....*....|";

const std::string kExtraLinesHead =
    "\r\n"
    "Enter any other .CTL statements you require (eg FileOverride, Type CD)\r\n"
    "You have 5 lines, or press ENTER by itself to continue.\r\n";

int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// One whole run of the Maximus 2.xx dialect on a Hobbes OS/2 CD, defaults accepted,
// with a wrong version, a drive without colon and an answer that is not a number.
TEST(DialogueTranscript, Maximus2HobbesWithDefaults) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  tree.MakeDirs("out/MAX");
  auto r = RunCordwain(tree, "cd1",
                       Answers({"9", "2", "x", "D:", "1", "Y", "Y", "", "Y", "Y", "N", "Y", "3",
                                "Test CD", "E:\\MAX\\CD", "CD", "abc", "3", "1", "Normal/SC", "Y",
                                "Y", "Y", "Type CD", "", "N"}));
  const std::string expected =
      kBanner + kVersionMenu + NumberPromptBytes("Version :") + NumberPromptBytes("Version :") +
      kDrivePrompt + kDrivePrompt + kTypeMenuD +
      "Accept defaults for this type of CD ? (Y/N)?Y\r\n"
      "OS2\\UTIL      Utilities for OS/2\r\n" +
      kRuler + "\r\x1b[14C^\r\n" +
      "Is this where the second column starts (Y/N)?Y\r\n"
      "Enter the name of the files.bbs style listings\r\n"
      "[Files.BBS] "
      "Copy the file lists to the hard drive (Y/N)?Y\r\n"
      "Insert the area name/description at the top of the files (Y/N)?Y\r\n"
      "Insert Size & Date for each file into file lists (Y/N)?N\r\n"
      "Create missing/invalid file lists (Y/N)?Y\r\n"
      "Generate .CTL file for :\r\n"
      "  1)  Online CD-ROM\r\n"
      "  2)  Offline CD-ROM\r\n"
      "  3)  Both online & Offline (.off & .on)\r\n" +
      NumberPromptBytes("Select:") +
      "Enter a description for this CD-ROM :\r\n"
      "Enter the path of the FILEAREA.CTL file to create (eg. C:\\MAX\\FILE\\CD-ROM)\r\n"
      " (the file lists will also be copied to this path) :"
      "Area name prefix (up to 7 chars) :" +
      NumberPromptBytes("Area number pad size (1..7) :") + NumberRetryBytes(3) +
      NumberPromptBytes("Start numbering from (1..65000) :") +
      "Enter the access level and keys (eg. Normal/SC) for these areas :"
      "Create a file list for this CD ? (Y/N)?Y\r\n"
      "Create an area list for this CD ? (Y/N)?Y\r\n"
      "Add tree-structure defs to FILEAREA.CTL (Y/N)?Y\r\n" +
      kExtraLinesHead + "     " + "     ";
  EXPECT_EQ(BeforePreview(r.output), expected);
  // The preview follows and shows the first record: the header line was skipped.
  EXPECT_NE(r.output.find("Utilities for OS/2", expected.size()), std::string::npos);
  EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << r.output;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("out/MAX")));
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("tmp")));
}

// One whole run of the Maximus 3.xx dialect on a So Much CD, defaults declined: the list
// is named, its first 10 lines are shown (the missing ones empty), nothing is copied so
// the control-mode question is skipped, and five extra lines end the reading.
TEST(DialogueTranscript, Maximus3SoMuchWithoutDefaults) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  tree.MakeDirs("out/MAX");
  auto r = RunCordwain(tree, "cd4",
                       Answers({"3", "D:\\", "4", "N", "", "0", "FILES.BBS", "N", "So Much CD",
                                "E:\\MAX\\CD\\", "SoMuch.", "3", "0", "Normal", "N", "N", "Y",
                                "FileOverride", "Type CD", "Line 3", "Line 4", "Line 5", "N"}));
  const std::string expected =
      kBanner + kVersionMenu + NumberPromptBytes("Version :") + kDrivePrompt + kTypeMenuD +
      "Accept defaults for this type of CD ? (Y/N)?N\r\n"
      "Enter the name of the master list [D:\\Winpower.cfg] "
      "UTILS,Tools, small and large\r\n"
      "GAMES,Games\r\n"
      "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" +
      NumberPromptBytes("How many header lines are there ?") +
      "Enter the name of the files.bbs style listings\r\n"
      "[Files.BBS] "
      "Copy the file lists to the hard drive (Y/N)?N\r\n"
      "Enter a description for this CD-ROM :\r\n"
      "Enter the path of the FILEAREA.CTL file to create (eg. C:\\MAX\\FILE\\CD-ROM)\r\n"
      "Area name prefix (up to 38 chars) :"
      "Warning: SILT reserves \".\" in area names for divisions and refuses names such as SoMuch.001 "
      "(tree-structure definitions leave the prefix out of the names and drop a \".\" at its end).\r\n" +
      NumberPromptBytes("Area number pad size (1..33) :") +
      NumberPromptBytes("Start numbering from (1..65000) :") +
      "Enter the ACS (eg. Normal/SC!R) for these areas :"
      "Create a file list for this CD ? (Y/N)?N\r\n"
      "Create an area list for this CD ? (Y/N)?N\r\n"
      "Add tree-structure defs to FILEAREA.CTL (Y/N)?Y\r\n" +
      kExtraLinesHead + "     " + "     " + "     " + "     " + "     ";
  EXPECT_EQ(BeforePreview(r.output), expected);
  EXPECT_NE(r.output.find("Tools, small and large", expected.size()), std::string::npos);
  EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << r.output;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("out/MAX")));
}

// Which questions a run asks depends on earlier answers; each row names an answer set and
// the questions that must and must not appear.
TEST(DialogueTranscript, QuestionsAskedOnlyWhenTheyApply) {
  const std::string kTree = "Add tree-structure defs to FILEAREA.CTL";
  const std::string kMode = "Generate .CTL file for :";
  const std::string kSizeDate = "Insert Size & Date";
  struct Row {
    const char* what;
    std::vector<std::string> answers;
    bool asksMode, asksSizeDate, asksTree;
  } rows[] = {
      {"2.xx, not copied, area list", {"2", "D:", "4", "Y", "", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "Y", "N", "", "N"}, false, false, true},
      {"2.xx, copied, no area list", {"2", "D:", "4", "Y", "", "Y", "N", "N", "N", "1", "d", "E:\\O", "CD", "2", "1", "a", "N", "N", "", "N"}, true, true, false},
      {"3.xx, copied, no area list", {"3", "D:", "4", "Y", "", "Y", "N", "N", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "N", "N", "", "N"}, false, true, true},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    auto r = RunCordwain(tree, "cd4", Answers(row.answers));
    std::string dialogue = BeforePreview(r.output);
    EXPECT_EQ(dialogue.find(kMode) != std::string::npos, row.asksMode) << row.what;
    EXPECT_EQ(dialogue.find(kSizeDate) != std::string::npos, row.asksSizeDate) << row.what;
    EXPECT_EQ(dialogue.find(kTree) != std::string::npos, row.asksTree) << row.what;
    EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << row.what << "\n" << r.output;
  }
}

// The control-file mode as the run sees it: not copying, and Maximus 3.xx, both give
// mode 1 without asking, so the run writes one FILEAREA.CTL for an online CD.
TEST(DialogueControlMode, SetWithoutAskingUnlessCopyingFor2xx) {
  struct Row {
    const char* what;
    std::vector<std::string> versionAndCopying;
    bool asksMode;
    std::vector<std::pair<std::string, std::string>> files;  // name on the host, note in it
  } rows[] = {
      {"2.xx, not copied", {"2", "D:", "4", "Y", "", "N"}, false, {{"FILEAREA.CTL", "For online ROM."}}},
      {"3.xx, copied", {"3", "D:", "4", "Y", "", "Y", "N", "N", "N"}, false, {{"FILEAREA.CTL", "For online ROM."}}},
      {"2.xx, copied, offline (0 asked again)", {"2", "D:", "4", "Y", "", "Y", "N", "N", "N", "0", "2"}, true,
       {{"FILEAREA.CTL", "For offline ROM"}}},
      {"2.xx, copied, both", {"2", "D:", "4", "Y", "", "Y", "N", "N", "N", "3"}, true,
       {{"FILEAREA.Off", "For Offline ROM"}, {"FileArea.On", "For Online ROM"}}},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    // Each directory has its list, so that the run writes its areas.
    tree.Write("cd4/utils/files.bbs", "A.ZIP x\r\n");
    tree.Write("cd4/games/files.bbs", "B.ZIP y\r\n");
    std::vector<std::string> answers = row.versionAndCopying;
    for (const char* a : {"d", "E:\\O", "CD", "2", "1", "a", "N", "N"}) answers.push_back(a);
    if (row.versionAndCopying.front() == "3") answers.push_back("N");  // the tree question
    answers.push_back("");
    answers.push_back("Y");
    auto r = RunCordwain(tree, "cd4", Answers(answers));
    EXPECT_EQ(r.exitCode, 0) << row.what << r.output;
    EXPECT_EQ(BeforePreview(r.output).find("Generate .CTL file for :") != std::string::npos, row.asksMode)
        << row.what;
    for (const auto& [name, note] : row.files) {
      std::string bytes = tree.Read("out/O/" + name);
      EXPECT_NE(bytes.find(note), std::string::npos) << row.what << " " << name << ":\n" << bytes;
    }
    int controlFiles = 0;
    for (const char* name : {"FILEAREA.CTL", "FILEAREA.Off", "FileArea.On"}) controlFiles += tree.Exists("out/O/" + std::string(name));
    EXPECT_EQ(controlFiles, static_cast<int>(row.files.size())) << row.what;
  }
}

const std::string kEmptyPrefixWarning =
    "Warning: with tree-structure definitions an empty prefix leaves the division without a name, and SILT "
    "misreads its line.\r\n";

// The prefix and pad-size prompts offer the dialect's limit; nothing enforces it, so a
// long prefix gives a bound of 0 or below, written as a signed number.
TEST(DialogueAreaNames, PromptsShowTheLimit) {
  struct Row {
    const char* version;
    const char* prefix;
    std::string prompts;
  } rows[] = {
      {"2", "ABCDEFGH", "Area name prefix (up to 7 chars) :Area number pad size (1..1) :"},
      {"2", "ABCDEFGHIJ", "Area name prefix (up to 7 chars) :Area number pad size (1..-1) :"},
      {"2", "ABCDEFGHI", "Area name prefix (up to 7 chars) :Area number pad size (1..0) :"},
      {"3", "", "Area name prefix (up to 38 chars) :" + kEmptyPrefixWarning + "Area number pad size (1..40) :"},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    auto r = RunCordwain(tree, "cd4", Answers({row.version, "D:", "4", "Y", "", "N", "d", "E:\\O", row.prefix}));
    EXPECT_NE(r.output.find(NumberPromptBytes(row.prompts)), std::string::npos) << row.prefix << r.output;
  }
}

// The output path gets one backslash at its end unless it has one (an empty answer is
// the root, which is refused: DialogueRefusals). Seen in the 2.xx tree definition of the
// preview, which names outputDir + prefix.
TEST(DialogueOutputDir, BackslashAppended) {
  struct Row {
    const char* typed;
    const char* outputDir;
  } rows[] = {
      {"E:\\MAX\\FILE\\CD-ROM\\", "E:\\MAX\\FILE\\CD-ROM\\"},
      {"E:\\MAX", "E:\\MAX\\"},
      {"E:/max", "E:/max\\"},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    tree.MakeDirs("out/MAX/FILE");
    auto r = RunCordwain(tree, "cd4", Answers({"2", "D:", "4", "Y", "", "N", "d", row.typed, "CD", "2", "1", "a", "N",
                                               "Y", "Y", "", "N"}));
    std::string preview = r.output.substr(BeforePreview(r.output).size());
    EXPECT_NE(preview.find(std::string(" ") + row.outputDir + "CD\r\n"), std::string::npos) << row.typed << preview;
    EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << row.typed;
  }
}

// The drive question: the answer is cut after its first colon and asked again until it
// ends with a colon and holds no backslash. The menu line shows what was kept.
TEST(DialogueDrive, CutAndAskedAgain) {
  struct Row {
    std::vector<std::string> answers;
    const char* kept;
    int prompts;
  } rows[] = {
      {{"D:\\"}, "D:", 1},
      {{"d:"}, "d:", 1},
      {{"x", "D:"}, "D:", 2},
      {{"", "D:"}, "D:", 2},
      {{"\\\\SERVER\\CD:", "E:"}, "E:", 2},
      {{":"}, ":", 1},
      {{"CD:"}, "CD:", 1},
      {{"CD:ROM:\\x"}, "CD:", 1},
  };
  for (const Row& row : rows) {
    TempTree tree;
    std::vector<std::string> answers = {"2"};
    answers.insert(answers.end(), row.answers.begin(), row.answers.end());
    answers.push_back("0");
    auto r = RunCordwain(tree, "cd", Answers(answers));
    EXPECT_EQ(CountOf(r.output, kDrivePrompt), row.prompts) << row.answers.front();
    EXPECT_NE(r.output.find(kDrivePrompt + "Select the type of CD or master list for " + row.kept + "\r\n"),
              std::string::npos)
        << row.answers.front();
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST(DialogueDrive, RuleAsTable) {
  struct Row {
    const char* answer;
    const char* cut;
    bool accepted;
  } rows[] = {
      {"D:\\", "D:", true},     {"d:", "d:", true},   {"x", "", false},
      {"\\\\SERVER\\CD:", "\\\\SERVER\\CD:", false}, {":", ":", true},
      {"CD:", "CD:", true},     {"", "", false},      {"A:B:", "A:", true},
  };
  for (const Row& row : rows) {
    cw::ShortString cut = cw::cordwain::CutAtColon(row.answer);
    EXPECT_EQ(cut.str(), row.cut) << row.answer;
    EXPECT_EQ(cw::cordwain::IsDriveAnswer(cut), row.accepted) << row.answer;
  }
}

// The start number is the low 16 bits of the number typed, 0 raised to 1 and anything
// above 65000 held there.
TEST(DialogueStartNumber, ClampedTo1To65000) {
  struct Row {
    const char* typed;
    std::uint16_t stored;
  } rows[] = {
      {"0", 1},          {"1", 1},          {"500", 500},   {"65000", 65000}, {"65001", 65000},
      {"-1", 65000},     {"$FFFF", 65000},  {"65536", 1},   {"65537", 1},     {"-65535", 1},
  };
  for (const Row& row : rows) {
    auto n = cw::cordwain::ConvertNumber(row.typed);
    ASSERT_TRUE(n.has_value()) << row.typed;
    EXPECT_EQ(cw::cordwain::ClampStartNumber(static_cast<std::uint16_t>(static_cast<std::uint32_t>(*n))), row.stored)
        << row.typed;
  }
}

// The same rule seen in the control file the run writes (Maximus 3.xx, pad size 5).
TEST(DialogueStartNumber, FirstAreaOfTheRun) {
  struct Row {
    const char* typed;
    const char* areaLine;
  } rows[] = {{"0", "FileArea CD00001\r\n"}, {"500", "FileArea CD00500\r\n"},
              {"65001", "FileArea CD65000\r\n"}, {"-1", "FileArea CD65000\r\n"}};
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    tree.Write("cd4/utils/files.bbs", "A.ZIP  A file\r\n");
    auto r = RunCordwain(tree, "cd4",
                         Answers({"3", "D:", "4", "Y", "", "N", "d", "E:\\O", "CD", "5", row.typed, "a", "N", "N", "N", "",
                                  "Y"}));
    EXPECT_EQ(r.exitCode, 0) << row.typed;
    EXPECT_NE(tree.Read("out/O/FILEAREA.CTL").find(row.areaLine), std::string::npos) << row.typed;
  }
}

// The menu is shown again, whole, for a number outside 0..4; 0 quits at once with exit
// code 0 and nothing written anywhere (not even the scratch file).
TEST(DialogueCdType, MenuRepeatedAndQuit) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd1", Answers({"2", "D:", "5", "-1", "0"}));
  EXPECT_EQ(r.output, kBanner + kVersionMenu + NumberPromptBytes("Version :") + kDrivePrompt + kTypeMenuD +
                          kTypeMenuD + kTypeMenuD);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("out")));
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("tmp")));
  EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("cwd")));
}

// The version is a byte: a number whose low 8 bits are 2 is Maximus 2.xx. Only the
// question is repeated, not the three lines before it.
TEST(DialogueVersion, LowEightBitsCount) {
  TempTree tree;
  auto r = RunCordwain(tree, "cd", Answers({"0", "4", "258", "D:", "0"}));
  EXPECT_EQ(r.output, kBanner + kVersionMenu + NumberPromptBytes("Version :") + NumberPromptBytes("Version :") +
                          NumberPromptBytes("Version :") + kDrivePrompt + kTypeMenuD);
  EXPECT_EQ(r.exitCode, 0);
}

// A sysop's answers file that ends too early stops the program with a clear message and a
// non-zero exit code, and no file has been written.
TEST(DialogueAnswersFile, EndingEarlyStopsWithoutFiles) {
  struct Row {
    const char* what;
    std::vector<std::string> answers;
  } rows[] = {
      {"at a number", {}},
      {"at a line", {"2"}},
      {"at a key", {"2", "D:", "1"}},
      {"at the extra lines", {"2", "D:", "4", "Y", "", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "N"}},
      {"at Continue", {"2", "D:", "4", "Y", "", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "N", ""}},
  };
  for (const Row& row : rows) {
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    auto opts = cwtest::DialogueOptions(tree, "cd4", Answers(row.answers));
    opts.closedInput = row.answers.empty();
    auto r = cwtest::RunProgram(cwtest::InstallProgram(tree, true), opts);
    EXPECT_NE(r.exitCode, 0) << row.what;
    EXPECT_FALSE(r.timedOut) << row.what;
    EXPECT_NE((r.output + r.errors).find("Standard input ended"), std::string::npos) << row.what << r.output;
    EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("out"))) << row.what;
    EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("tmp"))) << row.what;
    EXPECT_TRUE(cwtest::IsEmptyDir(tree.Path("cwd"))) << row.what;
  }
}

// The font check at start-up: only a warning when Normal.88 is not beside the program;
// the program's directory is found also when it was started by name through PATH.
TEST(DialogueStartUp, FontWarning) {

  struct Row {
    const char* what;
    bool withFont;
    bool byName;
    bool warned;
  } rows[] = {
      {"no font", false, false, true},
      {"font beside", true, false, false},
      {"no font, started through PATH", false, true, true},
      {"font, started through PATH", true, true, false},
  };
  for (const Row& row : rows) {
    TempTree tree;
    std::string program = cwtest::InstallProgram(tree, row.withFont);
    auto opts = cwtest::DialogueOptions(tree, "cd", Answers({"2", "D:", "0"}));
    if (row.byName) {
      opts.argv0 = "cordwain";
      opts.env["PATH"] = tree.Path("bin");
    }
    auto r = cwtest::RunProgram(program, opts);
    // Both places are named: beside the program, and the data directory of an install.
    const std::string kWarning = "WARNING: could not find file \"Normal.88\" (looked in " + tree.Path("bin/") +
                                 " and " + tree.Path("bin/") + "../share/cordwain/)\r\n";
    EXPECT_EQ(r.output.starts_with(kBanner + kWarning + kVersionMenu), row.warned) << row.what << r.output;
    EXPECT_EQ(r.output.starts_with(kBanner + kVersionMenu), !row.warned) << row.what;
    EXPECT_EQ(r.exitCode, 0) << row.what;
  }
}

// The extra statements: up to five lines, an empty line ends them early and is not counted.
TEST(DialogueExtraLines, EmptyFirstLineEndsAtOnce) {
  TempTree tree;
  cwtest::WriteCdTrees(tree);
  auto r = RunCordwain(tree, "cd4",
                       Answers({"3", "D:", "4", "Y", "", "N", "d", "E:\\O", "CD", "2", "1", "a", "N", "N", "N",
                                "", "N"}));
  EXPECT_TRUE(BeforePreview(r.output).ends_with(kExtraLinesHead + "     "));
  EXPECT_TRUE(r.output.ends_with("Aborted\r\n")) << r.output;
}

}  // namespace
