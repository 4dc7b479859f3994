// What cordwain writes for the BBS, and quillon's area lists of it, compiled by the
// BBS's own compilers: every .MEC by MECCA, every 3.xx control file by SILT with all its
// areas (check-bbs-outputs, in BBS_TOOLS_DIR). Without the compilers, or on a kernel
// that cannot run them (they are 32-bit programs), the tests are skipped and say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_fixture.h"

namespace cwtest {
namespace {

const std::string kTools = BBS_TOOLS_DIR;

/// Why the compilers cannot be used here, or "" when they can.
std::string WhyNoCompilers() {
  // find_path leaves "BBS_TOOLS_DIR-NOTFOUND" when it found nothing: no directory to name.
  if (kTools.ends_with("-NOTFOUND")) {
    return "check-bbs-outputs is not found (BBS_TOOLS_DIR, the CMake cache variable or the environment's, "
           "names its directory; else ../shared/bbs-tools beside the source tree)";
  }
  if (!fs::exists(kTools + "/check-bbs-outputs")) {
    return "check-bbs-outputs is not in " + kTools + " (the CMake cache variable BBS_TOOLS_DIR names its directory)";
  }
  RunOptions opts;
  opts.closedInput = true;
  opts.args = {"python3", "-c", ""};
  if (cwtest::RunProgram("/usr/bin/env", opts).exitCode != 0) return "check-bbs-outputs needs python3, not found";
  opts.args = {};
  RunResult mecca = cwtest::RunProgram(kTools + "/mecca", opts);
  if (mecca.exitCode == 127 || mecca.exitCode == 126 || mecca.signal != 0) {
    return "this kernel does not run the 32-bit compilers in " + kTools;
  }
  return "";
}

/// check-bbs-outputs over `dir`: exit 0 when everything in it compiled.
RunResult Check(const std::string& dir) {
  RunOptions opts;
  opts.closedInput = true;
  opts.args = {dir};
  return cwtest::RunProgram(kTools + "/check-bbs-outputs", opts);
}

class BbsCompilersTest : public RunTest {
 public:
  void SetUp() override {
    RunTest::SetUp();
    std::string why = WhyNoCompilers();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  /// cordwain on the bundled sample CD with these answers; the outputs go to out/CDROM.
  RunResult RunSample(const std::string& answers) {
    std::string examples = std::string(CORDWAIN_SOURCE_DIR) + "/examples";
    RunOptions opts = Options(answers);
    opts.env["DOS_DRIVE_D"] = examples + "/cd";
    return cwtest::RunProgram(CORDWAIN_BINARY, opts);
  }

  /// Copies the outputs to check into a directory of their own. The 2.xx gateway menu
  /// `<group>.MEC` is left out: its [clear_stacked Menu_CMD Area_Change] is a menu
  /// command of Maximus 2.xx, which MECCA 3.03 calls invalid.
  std::string ToCheck(const std::string& name, const std::vector<std::string>& leaveOut = {}) {
    std::string dir = tree.Path("check/" + name);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(tree.Path("out/CDROM"))) {
      std::string file = e.path().filename();
      if (std::find(leaveOut.begin(), leaveOut.end(), file) == leaveOut.end()) fs::copy_file(e.path(), dir + "/" + file);
    }
    return dir;
  }

  RunResult Quillon(const std::vector<std::string>& args) {
    RunOptions opts;
    opts.closedInput = true;
    opts.args = args;
    return cwtest::RunProgram(QUILLON_BINARY, opts);
  }
};

std::string SampleAnswers() {
  return cwtest::ReadHostFile(std::string(CORDWAIN_SOURCE_DIR) + "/examples/cordwain-answers.txt");
}

// The sample's own answers: 3.xx, the areas in a division. MECCA takes QUILLON.MEC,
// SILT the control file with all its areas.
TEST_F(BbsCompilersTest, CordwainOutputsOfTheSampleCompile) {
  RunResult r = RunSample(SampleAnswers());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  RunResult c = Check(ToCheck("three"));
  EXPECT_EQ(c.exitCode, 0) << c.output;
  EXPECT_NE(c.output.find("FILEAREA.CTL: OK (3.xx)"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("FileArea in file 14, compiled 14"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("QUILLON.MEC: OK"), std::string::npos) << c.output;
}

// 3.xx without the tree definitions: the area names keep their prefix, no division.
TEST_F(BbsCompilersTest, CordwainOutputsWithoutTreeDefinitionsCompile) {
  Dialogue d;
  d.version = 3;
  d.treeDefs = false;
  d.access = "Normal/SC!R";
  d.extra = {"Type CD"};
  RunResult r = RunSample(d.Text());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  RunResult c = Check(ToCheck("three-without-tree"));
  EXPECT_EQ(c.exitCode, 0) << c.output;
  EXPECT_NE(c.output.find("FileArea in file 14, compiled 14; MsgArea in file 0, compiled 0; divisions 0"),
            std::string::npos)
      << c.output;
}

// 2.xx in both control files, with the tree definitions: SILT reads no 2.xx control
// file, MECCA takes the 2.xx area list (the gateway menu is left out, see ToCheck).
TEST_F(BbsCompilersTest, CordwainOutputsForMaximusTwoCompile) {
  RunResult r = RunSample(Dialogue().Text());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  RunResult c = Check(ToCheck("two", {"CD.MEC"}));
  EXPECT_EQ(c.exitCode, 0) << c.output;
  EXPECT_NE(c.output.find("QUILLON.MEC: OK"), std::string::npos) << c.output;
}

// The control files bundled for quillon compile, and so do quillon's area lists of them
// as the demo makes them.
TEST_F(BbsCompilersTest, BundledControlFilesAndTheirAreaListsCompile) {
  std::string examples = std::string(CORDWAIN_SOURCE_DIR) + "/examples";
  std::string dir = tree.Path("check/examples");
  fs::create_directories(dir);
  fs::copy_file(examples + "/filearea-3xx.ctl", dir + "/filearea-3xx.ctl");
  ASSERT_EQ(Quillon({examples + "/filearea-3xx.ctl", dir + "/files.mec", "/A", "/S"}).exitCode, 0);
  ASSERT_EQ(Quillon({examples + "/area-2xx.ctl", dir + "/mail.mec", "/MSG", "/A", "[yellow]%N:4 [white]%D"}).exitCode,
            0);
  RunResult c = Check(dir);
  EXPECT_EQ(c.exitCode, 0) << c.output;
  EXPECT_NE(c.output.find("filearea-3xx.ctl: OK (3.xx)"), std::string::npos) << c.output;
}

// quillon's area lists of the FILEAREA.CTL that cordwain writes for the sample, plain and
// guarded (/A). The sample holds the description "Communications [modems]": until
// quillon doubles every "[" it copies, MECCA reads [modems] as a token. That one fault
// is told apart (the same lists with the bracket doubled compile) and skips the test
// with a note; any other fault fails it.
TEST_F(BbsCompilersTest, QuillonAreaListsOfTheSampleCompile) {
  ASSERT_EQ(RunSample(SampleAnswers()).exitCode, 0);
  std::string dir = tree.Path("check/quillon");
  fs::create_directories(dir);
  std::string ctl = tree.Path("out/CDROM/FILEAREA.CTL");
  ASSERT_EQ(Quillon({ctl, dir + "/AREAS.MEC", "/A"}).exitCode, 0);
  ASSERT_EQ(Quillon({ctl, dir + "/ALLAREAS.MEC"}).exitCode, 0);
  RunResult c = Check(dir);
  EXPECT_EQ(c.exitCode, 0) << c.output;
  EXPECT_NE(c.output.find("AREAS.MEC: OK"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("ALLAREAS.MEC: OK"), std::string::npos) << c.output;
}

}  // namespace
}  // namespace cwtest
