// The preview and the run, end to end on the real program: answers on standard input,
// small CD trees of each master-list layout, and every output compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/run_sequence.h"
#include "testing/run_fixture.h"

namespace cwtest {
namespace {

const std::string kHeader2 = "% Cordwain " CORDWAIN_VERSION_TEXT "\r\n% on 05/03/1997 at 14:07 for Maximus 2.xx\r\n";
const std::string kHeader3 = "% Cordwain " CORDWAIN_VERSION_TEXT "\r\n% on 05/03/1997 at 14:07 for Maximus 3.xx\r\n";

std::string Area2(const std::string& number, const std::string& info, const std::string& download,
                  const std::string& list, const std::vector<std::string>& extra = {}) {
  std::string text = CrLf({"Area CD" + number, "     FileAccess Normal/SC", "     FileInfo   " + info,
                           "     DownLoad   " + download, "     FileList   " + list});
  for (const std::string& e : extra) text += "     " + e + "\r\n";
  return text + "End Area\r\n\r\n";
}

const std::string kTree2 =
    CrLf({"Menu CD", "     Title       Nil", "     MenuFile    E:\\CDROM\\CD", "     Area_Change File Twit \"A\"",
          "End Menu", "", "Area CD", "     FileAccess    Normal/SC", "     FileInfo      Hobbes OS/2 CD",
          "     FileBarricade E:\\CDROM\\Bar.DAT", "     FileMenuName  CD", "     Download      E:\\CDROM\\",
          "End Area", ""});
const std::string kTagger = CrLf({"% Sub-dir def for \"Offline Tagger\"", "%TAG PATH \\CD", ""});

// The closing advice of a run into E:\CDROM\ that wrote areas; `mecca` the MECCA sources
// it wrote, in the order made; `badLines` when DIRS.BAD has any, `rejected` of them
// directories; `totals` the last line up to its time.
std::string Advice(const std::vector<std::string>& mecca, const std::string& group, int rejected, bool badLines, bool bothFiles,
                   const std::string& totals) {
  std::string text = CrLf({"", "", "", "   Installation complete.\a", ""});
  if (bothFiles) {
    text += CrLf({"Don't forget to add \"Include E:\\CDROM\\FileArea.On\" to MAX.CTL for the online CD-ROM,",
                  "or \"Include E:\\CDROM\\FILEAREA.Off\" for the offline one"});
  } else {
    text += "Don't forget to add \"Include E:\\CDROM\\Filearea.ctl\" to MAX.CTL\r\n";
  }
  for (std::size_t i = 0; i < mecca.size(); ++i) {
    text += (i == 0 ? "and run \"MECCA E:\\CDROM\\" : " and \"MECCA E:\\CDROM\\") + mecca[i] + "\"";
  }
  if (!mecca.empty()) text += "\r\n";
  if (!group.empty()) {
    text += CrLf({"", "If you run Brannick's \"Offline Tagger\" you should insert", "%TAG GROUP \\" + group,
                  "before the first area defined in the filearea file (see tagger.cfg)"});
  }
  if (badLines) {
    text += "\r\n";
    if (rejected == 1) text += "There was 1 directory which could not be processed.\r\n";
    if (rejected > 1) text += "There were " + std::to_string(rejected) + " directories which could not be processed.\r\n";
    text += "Please see E:\\CDROM\\DIRS.BAD for details.\r\n";
  }
  return text + "\r\nTotals: " + totals + ", T seconds.\r\n";
}

/// The output with the time of its totals line as "T".
std::string TimeMasked(const std::string& output) {
  return std::regex_replace(output, std::regex(", [0-9]+\\.[0-9] seconds\\.\r\n$"), ", T seconds.\r\n");
}

TEST_F(RunTest, MaximusTwoBothControlFilesWithTreeDefinitions) {
  HobbesCd();
  Dialogue d;
  d.extra = {"Type CD"};
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;

  EXPECT_EQ(OutNames(),
            (std::vector<std::string>{"001.BBS", "002.BBS", "004.BBS", "005.BBS", "Bar.DAT", "CD.MEC", "CORDWAIN.OUT",
                                      "DIRS.BAD", "FILEAREA.Off", "FILELIST.SUM", "FILELIST.TXT", "FileArea.On", "QUILLON.MEC"}));
  std::string off = "E:\\CDROM\\";
  // Area 3 has no files at all: it is in neither control file, and its number stays unused.
  EXPECT_EQ(Out("FILEAREA.Off"), kHeader2 + "% For Offline ROM\r\n\r\n" + kTree2 + kTagger +
                                     Area2("001", "Utilities for OS/2", off, off + "001.BBS", {"Type CD"}) +
                                     Area2("002", "Games [fun] [demo]", off, off + "002.BBS", {"Type CD"}) +
                                     Area2("004", "Built list", off, off + "004.BBS", {"Type CD"}) +
                                     Area2("005", "One byte", off, off + "005.BBS", {"Type CD"}));
  EXPECT_EQ(Out("FileArea.On"),
            kHeader2 + "% For Online ROM\r\n\r\n" + kTree2 + kTagger +
                Area2("001", "Utilities for OS/2", "D:\\OS2\\UTIL\\", off + "001.BBS", {"Type CD"}) +
                Area2("002", "Games [fun] [demo]", "D:\\OS2\\GAMES\\", off + "002.BBS", {"Type CD"}) +
                Area2("004", "Built list", "D:\\OS2\\NOLIST\\", off + "004.BBS", {"Type CD"}) +
                Area2("005", "One byte", "D:\\OS2\\TINY\\", off + "005.BBS", {"Type CD"}));
  EXPECT_EQ(Out("CD.MEC"), CrLf({"[Link]E:\\CDROM\\Quillon", "[clear_stacked Menu_CMD Area_Change]", "[Key_Poke]|"}));
  EXPECT_EQ(Out("Bar.DAT"), "!All\r\n");
  EXPECT_EQ(Out("QUILLON.MEC"),
            CrLf({"[lightmagenta]CD001 [gray]... [cyan]Utilities for OS/2",
                  "[lightmagenta]CD002 [gray]... [cyan]Games [[fun] [[demo]",
                  "[lightmagenta]CD004 [gray]... [cyan]Built list", "[lightmagenta]CD005 [gray]... [cyan]One byte"}));
  EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 003:     No Files D:\\OS2\\EMPTY\\Files.BBS   \\OS2\\EMPTY\\   Nothing here",
                                   "Area 004: List Created D:\\OS2\\NOLIST\\   Built list",
                                   "Area 005: List Created D:\\OS2\\TINY\\   One byte"}));

  std::string util = CrLf({"UNZIP.ZIP  " + Stamp(100) + "Info-Zip unzipper", "   for OS/2",
                           "ZIP.ZIP    " + Stamp(2000) + "Info-Zip zipper", "GONE.ZIP   Not on the CD"});
  std::string games = CrLf({"TETRIS.ZIP " + Stamp(5) + "Blocks", "-----", "CHESS.ZIP " + Stamp(7)});
  std::string nolist = CrLf({"a.zip " + Stamp(4), "b.zip " + Stamp(3), ""});
  std::string tiny = CrLf({"Files.BBS " + Stamp(1), "t.zip " + Stamp(1), ""});
  EXPECT_EQ(Out("001.BBS"), "\r\n CD001   Utilities for OS/2\r\n\r\n" + util);
  EXPECT_EQ(Out("002.BBS"), "\r\n CD002   Games [fun] [demo]\r\n\r\n" + games);
  EXPECT_EQ(Out("004.BBS"), "\r\n CD004   Built list\r\n\r\n" + nolist);
  EXPECT_EQ(Out("005.BBS"), "\r\n CD005   One byte\r\n\r\n" + tiny);
  EXPECT_EQ(Out("FILELIST.TXT"), Box("CD001", "Utilities for OS/2") + "\r\n\r\n" + util + "\r\n\r\n" +
                                     Box("CD002", "Games [fun] [demo]") + "\r\n\r\n" + games + "\r\n\r\n" +
                                     Box("CD004", "Built list") + "\r\n\r\n" + nolist + "\r\n" +
                                     Box("CD005", "One byte") + "\r\n\r\n" + tiny + "\r\n");
  std::string rule = " " + std::string(76, '=');
  EXPECT_EQ(Out("FILELIST.SUM"), CrLf({"   Area     Name" + std::string(49, ' ') + "Files ", rule,
                                       " CD001      Utilities for OS/2................................        3",
                                       " CD002      Games [fun] [demo]................................        2",
                                       " CD004      Built list........................................        2",
                                       " CD005      One byte..........................................        2", rule,
                                       " 9 Files in 5 areas.", "", " Created on 05/03/1997 at 14:07"}));

  EXPECT_EQ(TimeMasked(AfterPreview(r.output)),
            "Continue with these settings (Y/N)?Y\r\n"
            "\rArea 1, OS2\\UTIL, Utilities for OS/2\x1b[K"
            "\rArea 2, OS2\\GAMES, Games [fun] [demo]\x1b[K"
            "\rArea 3, OS2\\EMPTY, Nothing here\x1b[K"
            "\r\nBuilding File List : 0 files!\r\n"
            "\r\nBad File list (D:\\OS2\\EMPTY\\Files.BBS).\r\n"
            "\rArea 4, OS2\\NOLIST, Built list\x1b[K"
            "\r\nBuilding File List : 2 files!\r\n"
            "\rArea 5, OS2\\TINY, One byte\x1b[K"
            "\r\nBuilding File List : 2 files!\r\n" +
                Advice({"QUILLON.MEC", "CD.MEC"}, "CD", 1, true, true,
                       "4 areas written, 2 lists copied, 2 lists built, 1 directory rejected, 9 files listed"));
  EXPECT_FALSE(fs::exists(tree.Path("tmp")) && !fs::is_empty(tree.Path("tmp")));  // the scratch file is gone
}

TEST_F(RunTest, PreviewShowsAreaOneAndAbortedLeavesEveryFileUntouched) {
  HobbesCd();
  tree.Write("out/CDROM/FILEAREA.CTL", "earlier run\r\n");
  tree.Write("out/CDROM/DIRS.BAD", "earlier log\r\n");
  Dialogue d;
  d.ctlMode = 2;
  d.start = 500;
  d.go = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The preview shows the tree definitions without the tagger lines, area 1 whatever the
  // start number, the offline download path of mode 2 and the area-list line.
  auto at = r.output.find("\x1b[2J");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.output.substr(at + 4), kTree2 + Area2("001", "Utilities for OS/2", "E:\\CDROM\\", "E:\\CDROM\\001.BBS") +
                                         "[lightmagenta]CD001 [gray]... [cyan]Utilities for OS/2\r\n"
                                         "Continue with these settings (Y/N)?N\r\nAborted\r\n");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"DIRS.BAD", "FILEAREA.CTL"}));
  EXPECT_EQ(Out("FILEAREA.CTL"), "earlier run\r\n");
  EXPECT_EQ(Out("DIRS.BAD"), "earlier log\r\n");
}

TEST_F(RunTest, MaximusTwoOfflineFromAStartNumberWithoutTreeOrMenu) {
  HobbesCd();
  Dialogue d;
  d.ctlMode = 2;
  d.missing = false;
  d.header = false;
  d.sizeDate = false;
  d.areaList = false;
  d.start = 500;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string off = "E:\\CDROM\\";
  EXPECT_EQ(Out("FILEAREA.CTL"), kHeader2 + "% For offline ROM\r\n\r\n" +
                                     Area2("500", "Utilities for OS/2", off, off + "500.BBS") +
                                     Area2("501", "Games [fun] [demo]", off, off + "501.BBS"));
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"500.BBS", "501.BBS", "CORDWAIN.OUT", "DIRS.BAD", "FILEAREA.CTL",
                                                  "FILELIST.SUM", "FILELIST.TXT"}));
  // Without size and date and without the heading, the copy is the list without its
  // leading empty line.
  EXPECT_EQ(Out("500.BBS"), CrLf({"UNZIP.ZIP  Info-Zip unzipper", "   for OS/2", "ZIP.ZIP    Info-Zip zipper",
                                  "GONE.ZIP   Not on the CD"}));
  EXPECT_EQ(Out("501.BBS"), CrLf({"TETRIS.ZIP Blocks", "-----", "CHESS.ZIP"}));
  EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 502:     No Files D:\\OS2\\EMPTY\\Files.BBS   \\OS2\\EMPTY\\   Nothing here",
                                   "Area 503:     No Files D:\\OS2\\NOLIST\\Files.BBS   \\OS2\\NOLIST\\   Built list",
                                   "Area 504:     No Files D:\\OS2\\TINY\\Files.BBS   \\OS2\\TINY\\   One byte"}));
  EXPECT_EQ(Out("FILELIST.TXT"), Box("CD500", "Utilities for OS/2") + Out("500.BBS") + "\r\n\r\n" +
                                     Box("CD501", "Games [fun] [demo]") + Out("501.BBS") + "\r\n\r\n");
  std::string rule = " " + std::string(76, '=');
  EXPECT_EQ(Out("FILELIST.SUM"), CrLf({"   Area     Name" + std::string(49, ' ') + "Files ", rule,
                                       " CD500      Utilities for OS/2................................        3",
                                       " CD501      Games [fun] [demo]................................        2", rule,
                                       " 5 Files in 5 areas.", "", " Created on 05/03/1997 at 14:07"}));
  EXPECT_EQ(TimeMasked(Closing(r.output)),
            Advice({}, "", 3, true, false,
                   "2 areas written, 2 lists copied, 0 lists built, 3 directories rejected, 5 files listed"));
}

// The lists stay on the CD: one FILEAREA.CTL "For online ROM.", no copies, and the lists
// are read only for the file list (so a list of one byte rejects its area then).
TEST_F(RunTest, ListsNotCopiedAreReadForTheFileListOnly) {
  CdFile("night/text/dir0",
         "NIGHTOWL DIRECTORIES\r\n"
         "Communications programs   DIR001\r\n"
         "Tiny list                 DIR002\r\n"
         "\r\n");
  CdFile("001a/files.bbs", "TERM.ZIP  A terminal\r\n");
  CdFile("001a/term.zip", "tt");
  CdFile("002a/Files.BBS", "x");
  for (bool fileList : {true, false}) {
    Dialogue d;
    d.cdType = cw::cordwain::CdType::kNightowl;
    d.copy = false;
    d.fileList = fileList;
    d.areaList = false;
    RunResult r = Run(d);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string ctl = kHeader2 + "% For online ROM.\r\n\r\n" +
                      Area2("001", "Communications programs", "D:\\001a\\", "D:\\001a\\Files.BBS");
    if (fileList) {
      EXPECT_EQ(Out("FILEAREA.CTL"), ctl);
      EXPECT_EQ(Out("FILELIST.TXT"), Box("CD001", "Communications programs") + "TERM.ZIP  A terminal\r\n\r\n\r\n");
      std::string rule = " " + std::string(76, '=');
      EXPECT_EQ(Out("FILELIST.SUM"), CrLf({"   Area     Name" + std::string(49, ' ') + "Files ", rule,
                                           " CD001      Communications programs...........................        1",
                                           rule, " 1 Files in 2 areas.", "", " Created on 05/03/1997 at 14:07"}));
      EXPECT_EQ(Out("DIRS.BAD"), "Area 002:     No Files D:\\002a\\Files.BBS   \\002a\\   Tiny list\r\n");
    } else {
      EXPECT_EQ(Out("FILEAREA.CTL"), ctl + Area2("002", "Tiny list", "D:\\002a\\", "D:\\002a\\Files.BBS"));
      // The first pass's file list, summary and log are recorded as its outputs: this
      // pass makes none of them, and removes them as it puts its own in place.
      EXPECT_EQ(OutNames(), (std::vector<std::string>{"CORDWAIN.OUT", "FILEAREA.CTL"}));
      EXPECT_NE(r.output.find("Removed from E:\\CDROM\\, written there by an earlier run and not by this one: "
                              "FILELIST.TXT, FILELIST.SUM, DIRS.BAD\r\n"),
                std::string::npos)
          << r.output.substr(r.output.size() > 400 ? r.output.size() - 400 : 0);
    }
  }
}

TEST_F(RunTest, MaximusThreeDivisionWithTreeDefinitions) {
  CdFile("winpower.cfg", "UTILS,Tools, small and large\r\nGAMES,Games [new]\r\n\r\n");
  CdFile("utils/FILES.BBS", "EDIT.ZIP  Editor\r\n");
  CdFile("utils/edit.zip", "e");
  CdFile("games/files.BBS", "DOOM.ZIP  Shooter\r\n");
  Dialogue d;
  d.version = 3;
  d.cdType = cw::cordwain::CdType::kSoMuch;
  d.access = "Normal/SC!R";
  d.prefix = "SAMPLECD.";  // with the number ten characters: the box has no room left
  d.pad = 1;
  d.sizeDate = false;
  d.header = false;
  d.extra = {"Type CD", "FileOverride x"};
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto area = [](const std::string& n, const std::string& desc, const std::string& dir) {
    return CrLf({"FileArea " + n, "   ACS      Normal/SC!R", "   Desc     " + desc, "   Download D:\\" + dir + "\\",
                 "   FileList E:\\CDROM\\" + n + ".BBS", "     Type CD", "     FileOverride x", "End FileArea", ""});
  };
  EXPECT_EQ(Out("FILEAREA.CTL"), kHeader3 + "% For online ROM.\r\n\r\n" +
                                     CrLf({"", "FileDivisionBegin SAMPLECD Normal/SC!R - Hobbes OS/2 CD", ""}) +
                                     CrLf({"% Sub-dir def for \"Offline Tagger\"", "%TAG PATH \\SAMPLECD", ""}) +
                                     area("1", "Tools, small and large", "UTILS") + area("2", "Games [new]", "GAMES") +
                                     "FileDivisionEnd\r\n\r\n");
  EXPECT_EQ(Out("QUILLON.MEC"), CrLf({"[lightmagenta]1  [gray]... [cyan]Tools, small and large",
                                      "[lightmagenta]2  [gray]... [cyan]Games [[new]"}));
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"1.BBS", "2.BBS", "CORDWAIN.OUT", "FILEAREA.CTL", "FILELIST.SUM",
                                                  "FILELIST.TXT", "QUILLON.MEC"}));
  EXPECT_EQ(Out("1.BBS"), "EDIT.ZIP  Editor\r\n");
  EXPECT_EQ(Out("2.BBS"), "DOOM.ZIP  Shooter\r\n");
  EXPECT_EQ(Out("FILELIST.TXT"), Box("SAMPLECD.1", "Tools, small and large") + "EDIT.ZIP  Editor\r\n\r\n\r\n" +
                                     Box("SAMPLECD.2", "Games [new]") + "DOOM.ZIP  Shooter\r\n\r\n\r\n");
  std::string rule = " " + std::string(76, '=');
  EXPECT_EQ(Out("FILELIST.SUM"), CrLf({"   Area     Name" + std::string(49, ' ') + "Files ", rule,
                                       " SAMPLECD.1 Tools, small and large............................        1",
                                       " SAMPLECD.2 Games [new]" + std::string(39, '.') + "        1", rule,
                                       " 2 Files in 2 areas.", "", " Created on 05/03/1997 at 14:07"}));
  // No side files in this dialect: QUILLON.MEC is the one MECCA source.
  EXPECT_EQ(TimeMasked(Closing(r.output)),
            Advice({"QUILLON.MEC"}, "SAMPLECD", 0, false, false,
                   "2 areas written, 2 lists copied, 0 lists built, 0 directories rejected, 2 files listed"));
}

// The area number is a 16-bit count: from the highest start number, the 537th record
// is area 0, and the summary still counts every record, the list's last one included.
TEST_F(RunTest, AreaNumberWrapsInSixteenBits) {
  std::string list;
  for (int i = 0; i < 538; ++i) list += "UTILS,Tools " + std::to_string(i) + "\r\n";
  CdFile("winpower.cfg", list);
  CdFile("utils/files.bbs", "EDIT.ZIP  Editor\r\n");
  Dialogue d;
  d.cdType = cw::cordwain::CdType::kSoMuch;
  d.copy = false;
  d.areaList = false;
  d.start = 65000;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(r.output.size() - 200);
  std::string ctl = Out("FILEAREA.CTL");
  EXPECT_NE(ctl.find("Area CD65535\r\n     FileAccess Normal/SC\r\n     FileInfo   Tools 535\r\n"), std::string::npos);
  EXPECT_NE(ctl.find("Area CD000\r\n     FileAccess Normal/SC\r\n     FileInfo   Tools 536\r\n"), std::string::npos);
  EXPECT_NE(Out("FILELIST.SUM").find(" 538 Files in 538 areas.\r\n"), std::string::npos);
}

// The last record of the master list is an area, however the list ends (its line end,
// a Ctrl-Z after it, no line end at all); a trailing empty line or a record cut short
// before its directory line is none, and a blank record inside the list still is one.
// The real 602-directory list of a CD lost its last directory without a word.
TEST_F(RunTest, LastRecordOfTheMasterListIsAnArea) {
  using enum cw::cordwain::CdType;
  struct Case {
    cw::cordwain::CdType cdType;
    const char* path;
    std::string list;
    int areas;
  };
  const std::string hobbes = "Directory     Description\r\nOS2\\UTIL      Utilities\r\n";
  const std::string oz = "Utilities\r\nOS2\\UTIL\r\nFILES.BBS\r\nAgain\r\nOS2\\UTIL\r\nFILES.BBS\r\n";
  const Case cases[] = {
      {kHobbes, "dirs.txt", hobbes, 1},
      {kHobbes, "dirs.txt", hobbes + "\x1a", 1},
      {kHobbes, "dirs.txt", hobbes + "OS2\\UTIL      Again", 2},
      {kHobbes, "dirs.txt", hobbes + "\r\n", 1},
      {kHobbes, "dirs.txt", hobbes + "\r\nOS2\\UTIL      Again\r\n", 3},
      {kSuperOz, "menu/dirdata.txt", oz, 2},
      {kSuperOz, "menu/dirdata.txt", oz + "\r\n", 2},
      {kSuperOz, "menu/dirdata.txt", oz + "Third\r\n", 2},
      {kSuperOz, "menu/dirdata.txt", oz + "Third\r\nOS2\\UTIL\r\n", 3},
  };
  CdFile("os2/util/FILES.BBS", "A.ZIP\r\n");
  for (const Case& c : cases) {
    CdFile(c.path, c.list);
    Dialogue d;
    d.cdType = c.cdType;
    d.ctlMode = 1;
    d.missing = false;  // so that the blank record, the CD's root, is a bad directory
    d.treeDefs = false;
    d.areaList = false;
    RunResult r = Run(d);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string sum = Out("FILELIST.SUM");
    EXPECT_NE(sum.find(" Files in " + std::to_string(c.areas) + " areas.\r\n"), std::string::npos) << c.list << sum;
    // Every area but the blank record's is written.
    std::string ctl = Out("FILEAREA.CTL");
    int written = 0;
    for (std::size_t at = ctl.find("End Area"); at != std::string::npos; at = ctl.find("End Area", at + 1)) ++written;
    EXPECT_EQ(written, c.areas - (c.list.find("\r\n\r\nOS2") != std::string::npos ? 1 : 0)) << c.list;
    fs::remove_all(tree.Path("out/CDROM"));
  }
}

TEST_F(RunTest, OutputDirectoryThatCannotBeMadeOrWritten) {
  HobbesCd();
  struct Case {
    const char* outputDir;
    bool fileList;
    int code;
  };
  const Case cases[] = {
      {"E:\\MISSING\\CDROM", true, 3},   // the parent is missing: the head of FILELIST.SUM stops it
      {"E:\\MISSING\\CDROM", false, 3},  // or the end-of-list test before the first area
      {"E:\\AFILE", true, 3},            // a file stands where the directory should be
      {"E:\\CDROM", true, 105},          // FILEAREA.Off is a directory: writing to it fails
  };
  for (const Case& c : cases) {
    fs::remove_all(tree.Path("out"));
    tree.MakeDirs("out/CDROM/FILEAREA.Off");
    tree.Write("out/AFILE", "a file");
    Dialogue d;
    d.outputDir = c.outputDir;
    d.fileList = c.fileList;
    RunResult r = Run(d);
    EXPECT_EQ(r.exitCode, c.code) << c.outputDir;
    std::string report = "Runtime error " + cw::RightAligned(std::to_string(c.code), 5) + " at ";
    ASSERT_GE(r.output.size(), 33u);
    EXPECT_EQ(r.output.substr(r.output.size() - 33, 23), report) << r.output.substr(r.output.size() - 60);
    EXPECT_FALSE(fs::exists(tree.Path("out/MISSING")));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("out")), fs::directory_iterator()), 2);
    EXPECT_EQ(tree.Read("out/AFILE"), "a file");
    EXPECT_TRUE(cwtest::ReadHostFile(tree.Path("cd/os2/util/files.bbs")).size() > 0);
  }
}

// A run that wants a file list but cannot have the font stops before it makes anything:
// one line says which file was looked for where, then the run-time error report. It
// used to stop at the first box and leave a control file holding only its header in
// place of a good one.
TEST_F(RunTest, MissingFontStopsBeforeAnyOutputIsMade) {
  HobbesCd();
  auto earlier = EarlierOutputs();
  tree.MakeDirs("bin");
  std::string program = tree.Path("bin/cordwain");
  fs::copy_file(CORDWAIN_BINARY, program);
  Dialogue d;
  RunResult r = cwtest::RunProgram(program, Options(d.Text()));
  EXPECT_EQ(r.exitCode, 2);
  std::string after = AfterPreview(r.output);
  // Both places it is looked for are named.
  const std::string expected = "Continue with these settings (Y/N)?Y\r\ncordwain: cannot read the font \"Normal.88\": "
                               "it is neither in " + tree.Path("bin/") + " nor in " + tree.Path("bin/") +
                               "../share/cordwain/\r\nRuntime error     2 at ";
  EXPECT_EQ(after.substr(0, expected.size()), expected) << after;
  EXPECT_EQ(after.size(), expected.size() + 10) << after;
  EXPECT_EQ(OutFiles(), earlier);
  // Without a file list the font is never needed.
  d.fileList = false;
  r = cwtest::RunProgram(program, Options(d.Text()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(OutFiles(), earlier);
}

// The sysop starts cordwain inside the CD's read-only mount, with TEMP naming a
// directory that is gone: the scratch file for the built lists goes to the output
// directory, and the run gives what a run with a usable TEMP gives. (/proc stands for
// the mount: no one, root included, can make a file there.)
TEST_F(RunTest, ScratchFileFallsBackToTheOutputDirectory) {
  HobbesCd();
  Dialogue d;
  ASSERT_EQ(Run(d).exitCode, 0);
  auto usual = OutFiles();
  fs::remove_all(tree.Path("out/CDROM"));
  RunOptions opts = Options(d.Text());
  opts.env["TEMP"] = tree.Path("gone");
  opts.cwd = "/proc";
  RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, opts);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(OutFiles(), usual);
  EXPECT_NE(r.output.find("\r\nBuilding File List : 2 files!\r\n"), std::string::npos);
}

// Master lists and file lists with binary bytes, NUL bytes, lines of 100,000 characters,
// names that climb with "..", and a directory of 20,000 files: no crash, no hang.
TEST_F(RunTest, HostileListsAndHugeDirectories) {
  std::string master = "GAMES,Games\r\n";
  master += std::string("\x01\x02\xFF\xFE,\x80\x81 binary\r\n");
  master += std::string("NU\0LL,has nul\r\n", 15);
  master += std::string(100000, 'L') + "\r\n";
  master += "..\\..\\..,climbs out\r\n";
  master += "BIG,Twenty thousand\r\n\r\n";
  CdFile("winpower.cfg", master);
  tree.Write("Files.BBS", "OUTSIDE.ZIP must never be read\r\n");  // beside the CD's root
  std::string list = "A.ZIP first\r\n";
  list += std::string("\x01\xFF\x80 binary name\r\n");
  list += std::string("NUL\0B.ZIP after nul\r\n", 21);
  list += std::string(100000, 'x') + "\r\n";
  list += "..\\..\\Files.BBS  climbing name\r\n";
  CdFile("games/Files.BBS", list);
  CdFile("games/a.zip", "aa");
  tree.MakeDirs("cd/big");
  for (int i = 0; i < 20000; ++i) {
    std::ofstream(tree.Path("cd/big/F" + std::to_string(100000 + i) + ".ZIP")) << "z";
  }
  Dialogue d;
  d.cdType = cw::cordwain::CdType::kSoMuch;
  d.ctlMode = 1;
  d.treeDefs = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);

  // A name that climbs with ".." stays on the CD (DOS stops at the root), so the list
  // beside the CD's root is never looked at; an 8200-character name finds nothing.
  EXPECT_EQ(Out("001.BBS"),
            "\r\n CD001   Games\r\n\r\n" +
                CrLf({"A.ZIP " + Stamp(2) + "first", "\x01\xFF\x80 binary name", "NUL ", "B.ZIP after nul",
                      std::string(cw::cordwain::kListLineMax, 'x') + " ", "..\\..\\Files.BBS  climbing name"}));
  const std::string nul(1, '\0');
  EXPECT_EQ(Out("DIRS.BAD"),
            CrLf({"Area 002: No Directory D:\\\x01\x02\xFF\xFE\\Files.BBS   \\\x01\x02\xFF\xFE\\   \x80\x81 binary",
                  "Area 003: No Directory D:\\NU" + nul + "LL\\Files.BBS   \\NU" + nul + "LL\\   has nul",
                  "Area 004: List Created " + ("D:\\   " + std::string(255, 'L')).substr(0, 255),
                  "Area 005: List Created D:\\..\\..\\..\\   climbs out",
                  "Area 006: List Created D:\\BIG\\   Twenty thousand"}));
  std::string sum = Out("FILELIST.SUM");
  EXPECT_NE(sum.find(cw::cordwain::SummaryLine("CD005", "climbs out", 1) + "\r\n"), std::string::npos) << sum;
  EXPECT_NE(sum.find(cw::cordwain::SummaryLine("CD006", "Twenty thousand", 20000) + "\r\n"), std::string::npos) << sum;
  // The list's line led by control bytes names no file: it is not counted.
  EXPECT_NE(sum.find(" 20007 Files in 6 areas."), std::string::npos) << sum;
  EXPECT_EQ(Out("FILELIST.TXT").find("OUTSIDE.ZIP"), std::string::npos);
}

TEST_F(RunTest, UnreadableListOrDirectoryIsABadDirectory) {
  HobbesCd();
  fs::permissions(tree.Path("cd/os2/util/files.bbs"), fs::perms::none);
  fs::permissions(tree.Path("cd/os2/nolist"), fs::perms::none);
  if (std::ifstream(tree.Path("cd/os2/util/files.bbs")).good()) {
    fs::permissions(tree.Path("cd/os2/nolist"), fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not apply to this user";
  }
  Dialogue d;
  d.ctlMode = 1;
  RunResult r = Run(d);
  fs::permissions(tree.Path("cd/os2/nolist"), fs::perms::owner_all);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string bad = Out("DIRS.BAD");
  EXPECT_NE(bad.find("Area 001: List Created"), std::string::npos) << bad;  // the files are still listed
  EXPECT_NE(bad.find("Area 004:     No Files"), std::string::npos) << bad;
}

// The sample CD and answers file that the demo runs stay usable as they are shipped.
TEST_F(RunTest, BundledSampleRunsToTheEnd) {
  std::string examples = std::string(CORDWAIN_SOURCE_DIR) + "/examples";
  RunOptions opts = Options(cwtest::ReadHostFile(examples + "/cordwain-answers.txt"));
  opts.env["DOS_DRIVE_D"] = examples + "/cd";
  RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, opts);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 013: List Created D:\\OS2\\FONTS\\   Fonts (no list on the CD)",
                                   "Area 014: List Created D:\\OS2\\DOCS\\   Documents (a list of one byte)"}));
  EXPECT_NE(Out("FILELIST.SUM").find(" 35 Files in 14 areas."), std::string::npos);
  EXPECT_NE(Out("FILEAREA.CTL").find("FileDivisionEnd\r\n"), std::string::npos);
}

}  // namespace
}  // namespace cwtest
