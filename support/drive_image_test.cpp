// CD images as drives, end to end: both real programs run on images that xorriso makes
// from fixture trees, and their outputs are compared byte for byte with the runs on the
// trees themselves; bad images stop the programs with one line and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/bin_image.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace cwtest {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(CORDWAIN_SOURCE_DIR) + "/examples";

// Every file of a fixture tree gets this date, before the volume's own date: xorriso
// holds file dates no later than SOURCE_DATE_EPOCH.
constexpr const char* kFileDate = "1996-06-15 12:34:56 UTC";
constexpr const char* kVolumeEpoch = "852076800";  // 1 January 1997 00:00 UTC

void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

/// Makes `image` from `tree` with `xorriso -as mkisofs` and `options` (Debian xorriso).
void MakeImage(const std::string& options, const std::string& tree, const std::string& image) {
  Shell("touch -h -d '" + std::string(kFileDate) + "' $(find '" + tree + "')");
  Shell("SOURCE_DATE_EPOCH=" + std::string(kVolumeEpoch) + " xorriso -as mkisofs -quiet " + options + " -o '" +
        image + "' '" + tree + "' >/dev/null 2>&1");
}

/// Every name below `dir` upper-cased, as a level-1 image records them.
void UpperCaseNames(const std::string& dir) {
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) all.push_back(e.path());
  std::sort(all.begin(), all.end(), [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
  for (const fs::path& p : all) {
    std::string name = p.filename();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == p.filename()) continue;
    fs::rename(p, p.parent_path() / (name + ".tmp"));  // by way of a third name on a case-blind disk
    fs::rename(p.parent_path() / (name + ".tmp"), p.parent_path() / name);
  }
}

/// cordwain with the sample answers, drive D `driveD`, drive E `driveE`.
RunResult Cordwain(const std::string& driveD, const std::string& driveE) {
  fs::create_directories(driveE);
  RunOptions o;
  o.args = {"-c", "exec \"$0\" < \"$1\"", CORDWAIN_BINARY, kExamples + "/cordwain-answers.txt"};
  o.env["DOS_DRIVE_D"] = driveD;
  o.env["DOS_DRIVE_E"] = driveE;
  o.env["TEMP"] = driveE;
  return cwtest::RunProgram("/bin/sh", o);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir));
  std::sort(names.begin(), names.end());
  return names;
}

struct ImageCase {
  const char* what;
  const char* options;   // of xorriso -as mkisofs
  bool upperCase;        // the tree's names upper-cased first (8.3 names of level 1)
  bool deep;             // an area twelve directories down
  bool bin = false;      // the image as raw 2352-byte frames (a BIN of MODE1/2352)
};

class ImageDriveTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageDriveTest, CordwainOnTheImageWritesWhatItWritesOnTheTree) {
  const ImageCase& c = GetParam();
  TempTree t;
  fs::copy(kExamples + "/cd", t.Path("cd"), fs::copy_options::recursive);
  if (c.bin) {
    std::string list;
    for (int i = 0; i < 60; ++i) {
      std::string name = "file" + std::to_string(100 + i) + ".txt";
      t.Write("cd/os2/util/" + name, std::to_string(i));
      list += name + "  File " + std::to_string(i) + "\r\n";
    }
    t.Write("cd/os2/util/files.bbs", t.Read("cd/os2/util/files.bbs") + list);
  }
  if (c.deep) {
    // An area seven directories down (as deep as the list's directory column holds),
    // and below it a chain past the eight levels of ISO 9660, which the image keeps
    // by relocating directories.
    t.Write("cd/a/b/c/d/e/f/g/files.bbs", "LONGNAMEDFILE.TXT  a file far down\r\n");
    t.Write("cd/a/b/c/d/e/f/g/LongNamedFile.txt", "deep\r\n");
    t.Write("cd/a/b/c/d/e/f/g/h/i/j/k/l/m/Bottom.txt", "bottom\r\n");
    std::string dirs = t.Read("cd/Dirs.TXT");
    t.Write("cd/Dirs.TXT", dirs + "A\\B\\C\\D\\E\\F\\G  Far down\r\n");
  }
  if (c.upperCase) UpperCaseNames(t.Path("cd"));
  MakeImage(c.options, t.Path("cd"), t.Path("cd.iso"));
  if (c.bin) {
    // Wide directories too: more than one sector of records, read frame by frame.
    t.Write("cd.iso", cwtest::AsBin(t.Read("cd.iso")));
  }

  RunResult onTree = Cordwain(t.Path("cd"), t.Path("tree"));
  RunResult onImage = Cordwain(t.Path("cd.iso"), t.Path("image"));
  ASSERT_EQ(onTree.exitCode, 0) << onTree.output;
  ASSERT_EQ(onImage.exitCode, 0) << onImage.output;
  EXPECT_EQ(onImage.output, onTree.output);
  std::vector<std::string> names = Names(t.Path("tree/CDROM"));
  ASSERT_GT(names.size(), 10u);
  EXPECT_EQ(Names(t.Path("image/CDROM")), names);
  for (const std::string& n : names)
    EXPECT_EQ(t.Read("image/CDROM/" + n), t.Read("tree/CDROM/" + n)) << c.what << ": " << n;
  if (c.deep) {
    EXPECT_NE(t.Read("image/CDROM/FILEAREA.CTL").find("Far down"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageDriveTest,
    ::testing::Values(ImageCase{"level 1 with ;1", "-iso-level 1", true, false},
                      ImageCase{"Joliet and Rock Ridge", "-R -J", false, false},
                      ImageCase{"Joliet only", "-J", false, false},
                      ImageCase{"a deep tree", "-R -J", false, true},
                      ImageCase{"a BIN with a wide directory", "-R -J", false, false, true}),
    [](const ::testing::TestParamInfo<ImageCase>& param) {
      std::string r;
      for (const char* ch = param.param.what; *ch; ++ch) {
        if (std::isalnum(static_cast<unsigned char>(*ch))) r += *ch;
      }
      return r;
    });

TEST(ImageDriveQuillonTest, ReadsItsControlFileFromAnImageDrive) {
  TempTree t;
  t.Write("cd/max/FileArea.Ctl", "FileArea ONE\r\nACS Normal\r\nDesc The first area\r\nEnd FileArea\r\n");
  MakeImage("-R -J", t.Path("cd"), t.Path("cd.iso"));
  for (const std::string& drive : {t.Path("cd"), t.Path("cd.iso")}) {
    RunOptions o;
    o.args = {"D:\\MAX\\FILEAREA.CTL", t.Path("out.mec")};
    o.env["DOS_DRIVE_D"] = drive;
    RunResult r = cwtest::RunProgram(QUILLON_BINARY, o);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(t.Read("out.mec").find("The first area"), std::string::npos);
    fs::rename(t.Path("out.mec"), t.Path(drive == t.Path("cd") ? "tree.mec" : "image.mec"));
  }
  EXPECT_EQ(t.Read("image.mec"), t.Read("tree.mec"));
  // Nothing is written onto an image drive.
  RunOptions o;
  o.args = {t.Path("cd/max/FileArea.Ctl"), "D:\\AREAS.MEC"};
  o.env["DOS_DRIVE_D"] = t.Path("cd.iso");
  RunResult r = cwtest::RunProgram(QUILLON_BINARY, o);
  EXPECT_EQ(r.exitCode, 5) << r.output;
}

/// The bytes of `image` spoilt as a bad burn or a hostile image would be.
struct BadImage {
  const char* what;
  std::string (*spoil)(std::string bytes);
};

std::string Truncated(std::string b) { return b.substr(0, 17 * 2048 + 100); }
std::string Garbage(std::string b) {
  for (std::size_t i = 16 * 2048; i < b.size(); ++i) b[i] = static_cast<char>((i * 7919) & 0xFF);
  return b;
}
std::string PastTheEnd(std::string b) {
  // The first directory record after the root's "." and "..": its extent far past the end.
  std::size_t root = 0;
  for (int i = 0; i < 4; ++i) root |= static_cast<std::size_t>(static_cast<unsigned char>(b[16 * 2048 + 158 + i])) << (8 * i);
  std::size_t rec = root * 2048;
  rec += static_cast<unsigned char>(b[rec]);
  rec += static_cast<unsigned char>(b[rec]);
  for (int i = 0; i < 4; ++i) {
    b[rec + 2 + i] = static_cast<char>(i == 3 ? 0x7F : 0);
    b[rec + 9 - i] = static_cast<char>(i == 3 ? 0x7F : 0);
  }
  return b;
}
std::string Empty(std::string) { return ""; }

TEST(BadImageTest, EachProgramStopsWithOneLineAndWritesNothing) {
  TempTree t;
  fs::copy(kExamples + "/cd", t.Path("cd"), fs::copy_options::recursive);
  MakeImage("-iso-level 1", t.Path("cd"), t.Path("good.iso"));
  const std::string good = t.Read("good.iso");
  const BadImage cases[] = {
      {"empty", Empty}, {"truncated", Truncated}, {"garbage", Garbage}, {"a record past the end", PastTheEnd}};
  for (const BadImage& c : cases) {
    t.Write("bad.iso", c.spoil(good));
    fs::remove_all(t.Path("e"));
    RunResult r = Cordwain(t.Path("bad.iso"), t.Path("e"));
    ASSERT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.signal, 0) << c.what;
    EXPECT_EQ(r.exitCode, 100) << c.what << ": " << r.output;
    // cordwain says it at the drive question, naming the answer.
    EXPECT_NE(r.output.find("cordwain: line 2 of standard input (\"D:\"): D: is not a readable CD image: "),
              std::string::npos)
        << c.what << ": " << r.output;
    EXPECT_EQ(Names(t.Path("e")), std::vector<std::string>{}) << c.what;

    RunOptions q;
    q.args = {"D:\\DIRS.TXT", t.Path("e/out.mec")};
    q.env["DOS_DRIVE_D"] = t.Path("bad.iso");
    RunResult qr = cwtest::RunProgram(QUILLON_BINARY, q);
    EXPECT_EQ(qr.exitCode, 100) << c.what << ": " << qr.output;
    EXPECT_NE(qr.output.find("quillon: D: is not a readable CD image: "), std::string::npos) << c.what << ": " << qr.output;
    EXPECT_FALSE(fs::exists(t.Path("e/out.mec"))) << c.what;
  }
}

/// The offset of the directory record named `name` (its length byte right before it,
/// which a path table entry does not have).
std::size_t RecordNamed(const std::string& image, const std::string& name) {
  std::size_t at = image.find(static_cast<char>(name.size()) + name);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : at + 1 - 33;
}

/// The sample CD as a level-1 image in `t`, its records changed by `spoil`.
std::string SampleImage(TempTree& t, const std::string& extra, void (*spoil)(std::string&)) {
  fs::copy(kExamples + "/cd", t.Path("cd"), fs::copy_options::recursive);
  if (!extra.empty()) t.Write("cd/" + extra + "/x.txt", "x");
  UpperCaseNames(t.Path("cd"));
  MakeImage("-iso-level 1", t.Path("cd"), t.Path("cd.iso"));
  std::string b = t.Read("cd.iso");
  spoil(b);
  t.Write("cd.iso", b);
  return t.Path("cd.iso");
}

TEST(LazyImageTest, AMappedImageTheRunNeverUsesDoesNotStopIt) {
  // Drive X holds no image at all, and is never named.
  TempTree t;
  std::string noise(100 * 1024, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  t.Write("noise.bin", noise);
  t.Write("a.ctl", "FileArea ONE\r\nACS Normal\r\nDesc The first area\r\nEnd FileArea\r\n");
  RunOptions o;
  o.args = {t.Path("a.ctl"), t.Path("b.mec")};
  o.env["DOS_DRIVE_X"] = t.Path("noise.bin");
  RunResult r = cwtest::RunProgram(QUILLON_BINARY, o);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(t.Read("b.mec").find("The first area"), std::string::npos);

  fs::copy(kExamples + "/cd", t.Path("cd"), fs::copy_options::recursive);
  RunOptions c;
  c.args = {"-c", "exec \"$0\" < \"$1\"", CORDWAIN_BINARY, kExamples + "/cordwain-answers.txt"};
  c.env["DOS_DRIVE_D"] = t.Path("cd");
  c.env["DOS_DRIVE_E"] = t.Path("e");
  c.env["DOS_DRIVE_X"] = t.Path("noise.bin");
  c.env["TEMP"] = t.Path("e");
  fs::create_directories(t.Path("e"));
  RunResult cr = cwtest::RunProgram("/bin/sh", c);
  EXPECT_EQ(cr.exitCode, 0) << cr.output;
}

TEST(LazyImageTest, ABadDirectoryTheRunNeverReadsDoesNotStopIt) {
  // A directory no area names, its records spoilt: the run lists only what it names.
  TempTree t;
  std::string image = SampleImage(t, "UNUSED", [](std::string& b) {
    std::size_t rec = RecordNamed(b, "UNUSED");
    std::uint32_t lsn = 0;
    for (int i = 0; i < 4; ++i) lsn |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[rec + 2 + i])) << (8 * i);
    b[lsn * 2048 + 33] = 'Q';  // its record of itself is gone
  });
  RunResult onImage = Cordwain(image, t.Path("image"));
  RunResult onTree = Cordwain(t.Path("cd"), t.Path("tree"));
  ASSERT_EQ(onTree.exitCode, 0) << onTree.output;
  EXPECT_EQ(onImage.exitCode, 0) << onImage.output;
  EXPECT_EQ(onImage.output, onTree.output);
  for (const std::string& n : Names(t.Path("tree/CDROM")))
    EXPECT_EQ(t.Read("image/CDROM/" + n), t.Read("tree/CDROM/" + n)) << n;
}

TEST(LazyImageTest, ABadDirectoryReadLateStopsTheRunAndLeavesTheOutputsAsTheyWere) {
  // The last area's directory is found bad only when the run comes to it: the run stops
  // there with the image's line, and the outputs of an earlier run stay as they were.
  TempTree t;
  SampleImage(t, "", [](std::string&) {});
  RunResult good = Cordwain(t.Path("cd.iso"), t.Path("e"));
  ASSERT_EQ(good.exitCode, 0) << good.output;
  std::vector<std::string> names = Names(t.Path("e/CDROM"));
  ASSERT_GT(names.size(), 10u);
  std::vector<std::string> before;
  for (const std::string& n : names) before.push_back(fs::is_directory(t.Path("e/CDROM/" + n)) ? "" : t.Read("e/CDROM/" + n));
  std::string b = t.Read("cd.iso");
  std::size_t rec = RecordNamed(b, "SOUND");
  std::uint32_t lsn = 0;
  for (int i = 0; i < 4; ++i) lsn |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[rec + 2 + i])) << (8 * i);
  b[lsn * 2048 + 33] = 'Q';
  t.Write("cd.iso", b);
  RunResult bad = Cordwain(t.Path("cd.iso"), t.Path("e"));
  EXPECT_EQ(bad.exitCode, 100) << bad.output;
  EXPECT_NE(bad.output.find("Area 8, OS2\\PROGRAM"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("cordwain: D: is not a readable CD image: directory /OS2/SOUND has no record of itself\r\n"),
            std::string::npos) << bad.output;
  EXPECT_EQ(Names(t.Path("e/CDROM")), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!fs::is_directory(t.Path("e/CDROM/" + names[i]))) {
      EXPECT_EQ(t.Read("e/CDROM/" + names[i]), before[i]) << names[i];
    }
  }
}

TEST(ImageLoopTest, ADirectoryLoopStopsTheRunWithCode100) {
  // OS2\UTIL, an area, leads back to OS2; OS2 of the other case back to the root.
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
  };
  const Case cases[] = {
      {"onto its parent", [](std::string& b) {
         std::size_t os2 = RecordNamed(b, "OS2"), util = RecordNamed(b, "UTIL");
         b.replace(util + 2, 8, b.substr(os2 + 2, 8));
       }},
      {"onto the root", [](std::string& b) {
         std::size_t os2 = RecordNamed(b, "OS2");
         b.replace(os2 + 2, 8, b.substr(16 * 2048 + 156 + 2, 8));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    std::string image = SampleImage(t, "", c.spoil);
    RunResult r = Cordwain(image, t.Path("e"));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 100) << r.output;
    // A loop in the root is found when the drive is answered, one below it during the run.
    EXPECT_NE(r.output.find("D: is not a readable CD image: directory /OS2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("holds itself (a loop)"), std::string::npos) << r.output;
    EXPECT_EQ(Names(t.Path("e/CDROM")), std::vector<std::string>{}) << r.output;
  }
}

}  // namespace
}  // namespace cwtest
