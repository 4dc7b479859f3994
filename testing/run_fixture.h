// The fixture of the end-to-end run tests: small CD trees, one set-up dialogue's answers
// as a sysop's answers file holds them, and the real program run on them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generator/file_list.h"
#include "generator/master_list.h"
#include "support/short_string.h"
#include "testing/dialogue.h"
#include "testing/process.h"
#include "testing/temp_tree.h"
#include "testing/text_lines.h"

namespace cwtest {

namespace fs = std::filesystem;

// 5 March 1995 12:00 UTC, the last-write time of every file on the fixture CDs.
inline constexpr long long kCdFileTime = 794404800;

/// Size and date as inserted for a file of `size` bytes from the fixture CDs.
inline std::string Stamp(long size) {
  return cw::RightAligned(cw::NumberText(size), 10) + " 05-03-95 ";
}

/// The answers of one set-up dialogue, one a line, as a sysop's answers file holds them.
struct Dialogue {
  int version = 2;
  cw::cordwain::CdType cdType = cw::cordwain::CdType::kHobbes;
  bool copy = true, header = true, sizeDate = true, missing = true;
  int ctlMode = 3;
  std::string cdDescription = "Hobbes OS/2 CD";
  std::string outputDir = "E:\\CDROM";
  std::string prefix = "CD";
  int pad = 3;
  int start = 1;
  std::string access = "Normal/SC";
  bool fileList = true, areaList = true, treeDefs = true;
  std::vector<std::string> extra;
  bool go = true;

  std::string Text() const {
    auto yn = [](bool b) { return std::string(b ? "Y" : "N"); };
    std::vector<std::string> a = {std::to_string(version), "D:", std::to_string(cw::cordwain::MenuNumber(cdType)), "Y"};
    // A layout of columns asks about its proposed second column: it is taken.
    if (cw::cordwain::LayoutOf(cdType).form == cw::cordwain::RecordForm::kColumns) a.push_back("Y");
    a.push_back("");                                   // Files.BBS
    a.push_back(yn(copy));
    if (copy) {
      a.insert(a.end(), {yn(header), yn(sizeDate), yn(missing)});
      if (version == 2) a.push_back(std::to_string(ctlMode));
    }
    a.insert(a.end(), {cdDescription, outputDir, prefix, std::to_string(pad), std::to_string(start), access,
                       yn(fileList), yn(areaList)});
    if (version == 3 || areaList) a.push_back(yn(treeDefs));
    for (const std::string& e : extra) a.push_back(e);
    if (extra.size() < 5) a.push_back("");
    a.push_back(yn(go));
    return Answers(a);
  }
};

class RunTest : public ::testing::Test {
 public:
  void SetUp() override {
    tree.MakeDirs("out");
    tree.MakeDirs("tmp");
    tree.MakeDirs("cwd");
  }

  /// A CD file with the fixture's fixed date.
  void CdFile(const std::string& relative, const std::string& bytes) {
    tree.Write("cd/" + relative, bytes);
    auto when = std::chrono::sys_seconds(std::chrono::seconds(kCdFileTime));
    fs::last_write_time(tree.Path("cd/" + relative), std::chrono::file_clock::from_sys(when));
  }

  /// The Hobbes OS/2 CD: lists in mixed case, a directory without any file, one without
  /// a list, one with a list of one byte.
  void HobbesCd() {
    CdFile("dirs.txt",
           "Directory     Description\r\n"
           "OS2\\UTIL      Utilities for OS/2\r\n"
           "OS2\\GAMES     Games [fun] [demo]\r\n"
           "OS2\\EMPTY     Nothing here\r\n"
           "OS2\\NOLIST    Built list\r\n"
           "OS2\\TINY      One byte\r\n"
           "\r\n");
    CdFile("os2/util/files.bbs",
           "\r\nUNZIP.ZIP  Info-Zip unzipper\r\n   for OS/2\r\n"
           "ZIP.ZIP    Info-Zip zipper\r\nGONE.ZIP   Not on the CD\r\n");
    CdFile("os2/util/unzip.zip", std::string(100, 'u'));
    CdFile("os2/util/zip.zip", std::string(2000, 'z'));
    CdFile("os2/games/FILES.BBS", "TETRIS.ZIP Blocks\r\n-----\r\nCHESS.ZIP");
    CdFile("os2/games/tetris.zip", "12345");
    CdFile("os2/games/chess.zip", "1234567");
    tree.MakeDirs("cd/os2/empty/sub");
    CdFile("os2/nolist/b.zip", "bbb");
    CdFile("os2/nolist/a.zip", "aaaa");
    CdFile("os2/tiny/Files.BBS", "x");
    CdFile("os2/tiny/t.zip", "t");
  }

  RunOptions Options(const std::string& answers) { return DialogueOptions(tree, "cd", answers); }
  RunResult Run(const Dialogue& d) { return cwtest::RunProgram(CORDWAIN_BINARY, Options(d.Text())); }

  std::string Out(const std::string& name) { return tree.Read("out/CDROM/" + name); }
  /// Every file in the output directory (hidden ones too) with its bytes.
  std::map<std::string, std::string> OutFiles() {
    std::map<std::string, std::string> files;
    if (!fs::exists(tree.Path("out/CDROM"))) return files;
    for (const auto& e : fs::directory_iterator(tree.Path("out/CDROM"))) {
      // A FIFO is never opened here: the read would wait for a writer.
      std::string& bytes = files[e.path().filename()];
      if (e.is_symlink()) bytes = "<link to " + fs::read_symlink(e.path()).string() + ">";
      else if (e.is_regular_file()) bytes = cwtest::ReadHostFile(e.path().string());
      else if (e.is_directory()) bytes = "<directory>";
      else bytes = "<neither file nor directory>";
    }
    return files;
  }
  /// An earlier run's outputs, each file holding its own name so that none can pass
  /// for another; gives them as `OutFiles` does.
  std::map<std::string, std::string> EarlierOutputs() {
    for (const char* name : {"FILEAREA.Off", "FileArea.On", "FILEAREA.CTL", "FILELIST.TXT", "FILELIST.SUM",
                             "QUILLON.MEC", "CD.MEC", "Bar.DAT", "DIRS.BAD", "001.BBS", "002.BBS", "004.BBS"}) {
      tree.Write("out/CDROM/" + std::string(name), "earlier " + std::string(name) + "\r\n");
    }
    return OutFiles();
  }
  std::vector<std::string> OutNames() {
    std::vector<std::string> names;
    if (!fs::exists(tree.Path("out/CDROM"))) return names;
    for (const auto& e : fs::directory_iterator(tree.Path("out/CDROM"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  /// The FILELIST.TXT box of an area as the program draws it with its own font.
  static std::string Box(const std::string& name, const std::string& description) {
    // Fixed bytes, not the box maker's own result: the boxes of the areas the tests
    // make, with the banner of the font the build makes, each under a line
    // '== NAME DESCRIPTION'.
    const std::string boxes = cwtest::ReadHostFile(CORDWAIN_SOURCE_DIR "/generator/testdata/file_list_boxes.txt");
    const std::string key = "== " + name + " " + description + "\r\n";
    std::size_t at = boxes.find(key);
    EXPECT_NE(at, std::string::npos) << "no fixed box for " << key;
    if (at == std::string::npos) return {};
    at += key.size();
    std::size_t end = at;
    for (int line = 0; line < 6; ++line) end = boxes.find("\r\n", end) + 2;
    return boxes.substr(at, end - at);
  }

  /// What the console shows from the preview's question on.
  static std::string AfterPreview(const std::string& output) {
    auto at = output.find("Continue with these settings (Y/N)?");
    return at == std::string::npos ? "" : output.substr(at);
  }

  /// The closing advice: from the three empty lines before "Installation complete." on.
  static std::string Closing(const std::string& output) {
    auto at = output.rfind("   Installation complete.");
    return at == std::string::npos || at < 6 ? "" : output.substr(at - 6);
  }

  TempTree tree;
};

}  // namespace cwtest
