// Names from a stranger's CD on the console, end to end: a table of hostile names (a
// title-setting sequence, one that hides text, BEL, the 8-bit CSI, DEL, CR) through every
// message of both real programs that shows such a name. Each reaches the console as '^X'
// (on a terminal whose locale is not UTF-8, 0x80 to 0x9F as '?'); never raw.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/console_text.h"
#include "testing/dialogue.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

using cwtest::RunResult;
using cwtest::TempTree;

struct Hostile {
  const char* what;
  std::string bytes;
  bool inMasterList;  // a CR ends a master list's record: such a name cannot be one there
};

const Hostile kHostile[] = {
    {"title sequence", "t\x1b]0;XY\x07z", true},
    {"hiding sequence", "h\x1b[8mz", true},
    {"bell", "b\x07z", true},
    {"8-bit CSI", "c\x9b" "2Jz", true},
    {"DEL", "d\x7fz", true},
    {"CSI in UTF-8", "u\xc2\x9b" "2Jz", true},
    {"CR", "r\rz", false},
};

// What the console is: a pipe, a terminal in an 8-bit locale (C), one in UTF-8.
enum class Console { kPipe, kEightBit, kUtf8 };

// No C1 control reaches a terminal: as a byte in an 8-bit locale, as its UTF-8 sequence
// in a UTF-8 one.
void ExpectNoC1(const RunResult& r, Console console, const std::string& path) {
  for (std::size_t i = 0; i < r.output.size(); ++i) {
    auto b = static_cast<unsigned char>(r.output[i]);
    bool c1 = b >= 0x80 && b <= 0x9F;
    if (console == Console::kEightBit) {
      EXPECT_FALSE(c1) << path << ": a C1 byte reached the terminal";
    }
    if (console == Console::kUtf8 && c1 && i > 0) {
      EXPECT_NE(static_cast<unsigned char>(r.output[i - 1]), 0xC2) << path << ": a C1 control reached the terminal";
    }
  }
}

// `text` (which holds the hostile name) is in the output as the console shows it, and
// the name's raw bytes are not, when showing changes them.
void ExpectShown(const RunResult& r, const std::string& text, const std::string& name, Console console,
                 const std::string& path) {
  const bool eightBit = console == Console::kEightBit;
  const bool utf8 = console == Console::kUtf8;
  const std::string shown = cw::ShownText(text, eightBit, utf8);
  EXPECT_NE(r.output.find(shown), std::string::npos) << path << ": wanted\n" << shown << "\nin\n" << r.output;
  if (cw::ShownText(name, eightBit, utf8) != name) {
    EXPECT_EQ(r.output.find(name), std::string::npos) << path << ": the raw name reached the console";
  }
  ExpectNoC1(r, console, path);
}

// An image whose only file has the hostile name and whose data is cut off: its check's
// reason names the file.
std::string BrokenImage(const TempTree& tree, const std::string& name) {
  std::filesystem::remove_all(tree.Path("iso"));
  tree.Write("iso/" + name, std::string(100000, 'x'));
  const std::string image = tree.Path("broken.iso");
  const std::string command = "xorriso -as mkisofs -quiet -R -o '" + image + "' '" + tree.Path("iso") +
                              "' >/dev/null 2>&1 && truncate -s 81920 '" + image + "'";
  if (std::system(command.c_str()) != 0) return "";
  return image;
}

RunResult RunQuillon(const TempTree& tree, const std::vector<std::string>& args, const std::string& driveD) {
  cwtest::RunOptions opts;
  opts.args = args;
  opts.cwd = tree.Root();
  opts.closedInput = true;
  opts.env["DOS_DRIVE_D"] = driveD;
  return cwtest::RunProgram(QUILLON_BINARY, opts);
}

// Regression: the reason of a failed image check, and every run-time failure line, went
// to the console raw; an image file named ESC ] 0;XY BEL retitled the terminal.
TEST(HostileNames, ImageCheckReasonOfBothPrograms) {
  for (const auto& h : kHostile) {
    TempTree tree;
    const std::string image = BrokenImage(tree, h.bytes);
    if (image.empty()) GTEST_SKIP() << "xorriso (Debian xorriso) is needed to make the image";
    const std::string reason = "the record of /" + h.bytes + " points past the end of the image";
    tree.Write("a.ctl", "FileArea A\r\nACS x\r\nEnd\r\n");
    // An image is read when its drive is first used: the control file is looked for there.
    const RunResult q = RunQuillon(tree, {"D:\\a.ctl", "o.mec"}, image);
    EXPECT_EQ(q.exitCode, 100) << h.what;
    const std::string what = h.what;
    ExpectShown(q, "quillon: D: is not a readable CD image: " + reason, h.bytes, Console::kPipe, "quillon, " + what);
    // cordwain checks the CD drive's image at the drive question.
    auto opts = cwtest::DialogueOptions(tree, "cd", "");
    opts.env["DOS_DRIVE_D"] = image;
    opts.input = "3\r\nD:\r\n";
    const RunResult c = cwtest::RunProgram(cwtest::InstallProgram(tree, true), opts);
    EXPECT_EQ(c.exitCode, 100) << h.what;
    ExpectShown(c, "D: is not a readable CD image: " + reason, h.bytes, Console::kPipe, "cordwain, " + what);
    // On a terminal the reason is said and the question asked again; the run is then
    // ended from outside, as a sysop would with Ctrl-C.
    const std::vector<cwtest::Keystrokes> keys = {
        {"3\r", 50, "Version :"}, {"D:\r", 50, "(eg. D:) :"}, {"", 50, "(eg. D:) :", SIGTERM}};
    // On a terminal in a locale that is not UTF-8 the C1 bytes are '?' too.
    opts.env["LC_ALL"] = "C";
    const cwtest::PtyResult p = cwtest::RunOnPty(cwtest::InstallProgram(tree, true), opts, keys);
    EXPECT_FALSE(p.run.timedOut) << h.what;
    ExpectShown(p.run, "D: is not a readable CD image: " + reason, h.bytes, Console::kEightBit,
                "cordwain on a terminal, " + what);
    cwtest::RunOptions qopts;
    qopts.args = {"D:\\a.ctl", "o.mec"};
    qopts.cwd = tree.Root();
    qopts.env["DOS_DRIVE_D"] = image;
    qopts.env["LC_ALL"] = "C";
    const cwtest::PtyResult qp = cwtest::RunOnPty(QUILLON_BINARY, qopts, {});
    ExpectShown(qp.run, "D: is not a readable CD image: " + reason, h.bytes, Console::kEightBit,
                "quillon on a terminal, " + what);
    // In a UTF-8 locale: quillon shows the bytes as they are but for C1 sequences;
    // cordwain shows every byte through the code page 437 table.
    qopts.env["LC_ALL"] = "C.UTF-8";
    const cwtest::PtyResult qu = cwtest::RunOnPty(QUILLON_BINARY, qopts, {});
    ExpectShown(qu.run, "D: is not a readable CD image: " + reason, h.bytes, Console::kUtf8,
                "quillon in UTF-8, " + what);
    opts.env["LC_ALL"] = "C.UTF-8";
    const cwtest::PtyResult cu = cwtest::RunOnPty(cwtest::InstallProgram(tree, true), opts, keys);
    EXPECT_FALSE(cu.run.timedOut) << h.what;
    EXPECT_NE(cu.run.output.find("D: is not a readable CD image: the record of /"), std::string::npos) << cu.run.output;
    ExpectNoC1(cu.run, Console::kUtf8, "cordwain in UTF-8, " + what);
  }
}

TEST(HostileNames, QuillonNamesAndFailureLines) {
  for (const auto& h : kHostile) {
    TempTree tree;
    tree.MakeDirs("cd");
    tree.Write("a.ctl", "FileArea A\r\nACS x\r\nEnd\r\n");
    const std::string missing = "D:\\" + h.bytes + ".ctl";
    const RunResult read = RunQuillon(tree, {missing, "o.mec"}, tree.Path("cd"));
    EXPECT_EQ(read.exitCode, 2) << h.what;
    const std::string what = h.what;
    const std::string hostPath = tree.Path("cd/" + h.bytes + ".ctl");
    ExpectShown(read, "quillon: cannot read " + missing + " (" + hostPath + "): it does not exist", h.bytes,
                Console::kPipe, "quillon, control file, " + what);
    const std::string out = "D:\\" + h.bytes + "\\o.mec";
    const RunResult made = RunQuillon(tree, {"a.ctl", out}, tree.Path("cd"));
    EXPECT_EQ(made.exitCode, 3) << h.what;
    ExpectShown(made, "Creating " + out + " from a.ctl.", h.bytes, Console::kPipe, "quillon, announce, " + what);
    ExpectShown(made, "quillon: cannot create " + out + " (", h.bytes, Console::kPipe, "quillon, output, " + what);
  }
}

// cordwain's progress line, preview, area warning and "Bad File list" line on a master
// list whose directories and descriptions hold the names.
TEST(HostileNames, CordwainRunMessages) {
  for (const auto& h : kHostile) {
    if (!h.inMasterList) continue;
    TempTree tree;
    cwtest::WriteCdTrees(tree);
    tree.Write("cd4/winpower.cfg", h.bytes + "," + h.bytes + " ; cut\r\nMISS" + h.bytes + ",Gone\r\nGONE" + h.bytes +
                                       ",Away\r\n\r\n");
    tree.Write("cd4/" + h.bytes + "/files.bbs", "A.ZIP  An archive\r\n");
    tree.MakeDirs("cd4/MISS" + h.bytes);  // there, but without a list; GONE... is not there
    const std::string answers = cwtest::Answers(
        {"3", "D:", "4", "Y", "", "N", "A CD", "E:\\Q", "CD", "3", "1", "Normal", "N", "N", "Y", "", "Y"});
    const RunResult r = cwtest::RunCordwain(tree, "cd4", answers);
    EXPECT_EQ(r.exitCode, 0) << h.what << "\n" << r.output;
    const std::string what = h.what;
    ExpectShown(r, "Area 1, " + h.bytes + ", " + h.bytes + " ; cut", h.bytes, Console::kPipe, "progress line, " + what);
    ExpectShown(r, "   Desc     " + h.bytes + " ; cut", h.bytes, Console::kPipe, "preview, " + what);
    // SILT keeps what stands before the first ";" (the title sequence holds one itself).
    std::string kept = (h.bytes + " ; cut").substr(0, (h.bytes + " ; cut").find(';'));
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    ExpectShown(r, "SILT cuts the description at \";\" (it keeps \"" + kept + "\").", kept, Console::kPipe,
                "warning, " + what);
    ExpectShown(r, "Bad File list (D:\\MISS" + h.bytes + "\\Files.BBS).", h.bytes, Console::kPipe, "bad list, " + what);
    ExpectShown(r, "Directory not found (D:\\GONE" + h.bytes + "\\).", h.bytes, Console::kPipe, "no directory, " + what);
    // The control file keeps the bytes.
    EXPECT_NE(tree.Read("out/Q/FILEAREA.CTL").find("   Desc     " + h.bytes + " ; cut"), std::string::npos) << what;
  }
}

}  // namespace
