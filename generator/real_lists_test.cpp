// Real file lists as callers see them, end to end on the real program: ALLFILES banner
// art, lists that carry their own sizes and dates, indexes made on Unix, records that
// name their list file and directories the CD does not have. The fixture CDs are small
// trees shaped like the lists of a text CD's FILES.BBS, a FidoNet BBS's ALLFILES list
// and a book CD's Unix-made folder indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_fixture.h"

namespace cwtest {
namespace {

// One area, Hobbes OS/2 layout: the list of D:\TEXT\PHREAK.
const std::string kOneArea = "Directory     Description\r\nTEXT\\PHREAK   Phreaking\r\n\r\n";

// The answers for one area's copy without its heading, one control file, no menus.
Dialogue Plain() {
  Dialogue d;
  d.header = false;
  d.ctlMode = 1;
  d.areaList = false;
  d.treeDefs = false;
  return d;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RealListsTest : public RunTest {
 protected:
  /// The area's list is `line` (and the line end) after a first line of a file that
  /// exists; gives the copy's second line and sets `counted` to the area's count less 1.
  std::string OneLine(const std::string& line, int* counted) {
    CdFile("text/phreak/Files.BBS", "0266.ZIP     How to use 0266 codes\r\n" + line + "\r\n");
    RunResult r = Run(Plain());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string copy = Out("001.BBS");
    std::string first = "0266.ZIP     " + Stamp(11) + "How to use 0266 codes\r\n";
    EXPECT_EQ(copy.substr(0, first.size()), first) << line;
    *counted = -1;
    for (int n = 0; n < 100; ++n) {
      if (Out("FILELIST.SUM").find(cw::cordwain::SummaryLine("CD001", "Phreaking", n + 1)) != std::string::npos)
        *counted = n;
    }
    std::string rest = copy.size() > first.size() ? copy.substr(first.size()) : "";
    return rest.size() >= 2 ? rest.substr(0, rest.size() - 2) : rest;
  }
  void PhreakCd() {
    CdFile("dirs.txt", kOneArea);
    CdFile("text/phreak/0266.zip", std::string(11, 'p'));
    CdFile("text/phreak/acli_219.lzh", std::string(36584 % 1000, 'a'));
  }
};

struct LineCase {
  std::string line;    // the list line
  std::string copied;  // the line as the copy holds it
  int counted;         // 1 when it counts as a file
};

// Banner art and decoration at column 1 are no files: copied unchanged, not counted, and
// never looked up, so '*' shows no size of acli_219.lzh, which lies in the same folder.
TEST_F(RealListsTest, BannerLinesAreNoFiles) {
  PhreakCd();
  const std::string acli = "ACLI_219.LZH  AutoCLI v2.19 by Nic Wilson";
  const LineCase cases[] = {
      {"***************************************************************************",
       "***************************************************************************", 0},
      {"* All files lists are regenerated daily at 06:35   --  get'em while       *",
       "* All files lists are regenerated daily at 06:35   --  get'em while       *", 0},
      {"*       All files lists are", "*       All files lists are", 0},
      {"*", "*", 0},
      {"ACLI_21?.LZH  AutoCLI", "ACLI_21?.LZH  AutoCLI", 0},
      {"ACLI*  AutoCLI", "ACLI*  AutoCLI", 0},
      {"============================================================",
       "============================================================", 0},
      {"+----------+----------+", "+----------+----------+", 0},
      {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0},
      {"\xBA Phreaking \xBA", "\xBA Phreaking \xBA", 0},
      {"<DIR>  old listing", "<DIR>  old listing", 0},
      {"A|B  pipe", "A|B  pipe", 0},
      {"\"ACLI_219.LZH\"  quoted", "\"ACLI_219.LZH\"  quoted", 0},
      {"A\x01.ZIP  control byte", "A\x01.ZIP  control byte", 0},
      // file entries: the real one gets its size, a CP437 name and a word of digits count
      {acli, "ACLI_219.LZH  " + Stamp(584) + "AutoCLI v2.19 by Nic Wilson", 1},
      {"acli_219.lzh", "acli_219.lzh " + Stamp(584), 1},
      {"\x8E\x99.ZIP  letters of code page 437", "\x8E\x99.ZIP  letters of code page 437", 1},
      {"84 files. 2475196 bytes.", "84 files. 2475196 bytes.", 1},
  };
  for (const LineCase& c : cases) {
    int counted = 0;
    EXPECT_EQ(OneLine(c.line, &counted), c.copied) << c.line;
    EXPECT_EQ(counted, c.counted) << c.line;
  }
}

// A first word ending in "/" or "\" names a folder (indexes made on Unix list their
// sub-folders so): not counted, nothing inserted, the line as it is. The index has LF
// line ends, as made on Unix.
TEST_F(RealListsTest, FolderEntriesAreNoFiles) {
  CdFile("dirs.txt", "Directory     Description\r\nbook/src      Sources of the book\r\n\r\n");
  CdFile("book/src/f2c.tgz", std::string(77, 'f'));
  tree.MakeDirs("cd/book/src/fortra77");
  const LineCase cases[] = {
      {"fortra77/   folder with the Fortran 77 examples", "fortra77/   folder with the Fortran 77 examples", 0},
      {"fortra77\\   folder with the Fortran 77 examples", "fortra77\\   folder with the Fortran 77 examples", 0},
      {"fortra77/", "fortra77/", 0},
      {"fortra77//  two slashes", "fortra77//  two slashes", 0},
      {"fortra77    no slash: a name", "fortra77    no slash: a name", 1},
      {"f2c.tgz     Fortran to C", "f2c.tgz     " + Stamp(77) + "Fortran to C", 1},
  };
  for (const LineCase& c : cases) {
    CdFile("book/src/Files.BBS", "README      About the sources\n" + c.line + "\n");
    RunResult r = Run(Plain());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Out("001.BBS"), CrLf({"README      About the sources", c.copied})) << c.line;
    EXPECT_NE(Out("FILELIST.SUM").find(cw::cordwain::SummaryLine("CD001", "Sources of the book", 1 + c.counted)),
              std::string::npos)
        << c.line;
  }
}

// A file entry that already carries a size and a date gets no second pair; it is still
// counted. A description that begins with a number keeps getting its insertion. The
// console says it once for the area's list, and only when the list carries them.
TEST_F(RealListsTest, ListsThatCarrySizesGetNoSecondPair) {
  PhreakCd();
  const std::string kSaid = "\r\nList already holds sizes and dates (D:\\TEXT\\PHREAK\\Files.BBS).\r\n";
  struct Case {
    std::string line, copied;
    bool said;
  };
  const std::string stamp = Stamp(584);
  const Case cases[] = {
      // ALLFILES (tdrfiles): size, dd-Mon-yy, the download count
      {"ACLI_219.LZH      36584 21-Sep-92  [0] AutoCLI v2.19 by Nic Wilson. Mouseacc, ",
       "ACLI_219.LZH      36584 21-Sep-92  [0] AutoCLI v2.19 by Nic Wilson. Mouseacc, ", true},
      {"ACLI_219.LZH        584 15-06-94 All files lists are", "ACLI_219.LZH        584 15-06-94 All files lists are",
       true},
      // FILES.BBS of CD lists with size columns
      {"ACLI_219.LZH  36,584  09-21-92  AutoCLI", "ACLI_219.LZH  36,584  09-21-92  AutoCLI", true},
      {"ACLI_219.LZH  36K 21/09/92 AutoCLI", "ACLI_219.LZH  36K 21/09/92 AutoCLI", true},
      {"ACLI_219.LZH  36584 1992-09-21 AutoCLI", "ACLI_219.LZH  36584 1992-09-21 AutoCLI", true},
      {"ACLI_219.LZH 36.584 21.09.1992 AutoCLI", "ACLI_219.LZH 36.584 21.09.1992 AutoCLI", true},
      // FILES.BBS without sizes (the Phreaking list) and descriptions that begin with a number
      {"ACLI_219.LZH AutoCLI v2.19", "ACLI_219.LZH " + stamp + "AutoCLI v2.19", false},
      {"ACLI_219.LZH 1-800 extenders", "ACLI_219.LZH " + stamp + "1-800 extenders", false},
      {"ACLI_219.LZH 2600 magazine excerpts", "ACLI_219.LZH " + stamp + "2600 magazine excerpts", false},
      {"ACLI_219.LZH 1993 calendar, 12-05-93 edition", "ACLI_219.LZH " + stamp + "1993 calendar, 12-05-93 edition",
       false},
      {"ACLI_219.LZH 3.1 05-03-95 patch", "ACLI_219.LZH " + stamp + "3.1 05-03-95 patch", false},
      {"ACLI_219.LZH 21-Sep-92 release", "ACLI_219.LZH " + stamp + "21-Sep-92 release", false},
      {"ACLI_219.LZH", "ACLI_219.LZH " + stamp, false},
  };
  for (const Case& c : cases) {
    CdFile("text/phreak/Files.BBS", c.line + "\r\n" + c.line + "\r\n");
    RunResult r = Run(Plain());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Out("001.BBS"), CrLf({c.copied, c.copied})) << c.line;
    EXPECT_NE(Out("FILELIST.SUM").find(cw::cordwain::SummaryLine("CD001", "Phreaking", 2)), std::string::npos)
        << c.line;
    EXPECT_EQ(Count(r.output, "List already holds"), c.said ? 1u : 0u) << c.line;
    if (c.said) {
      EXPECT_NE(r.output.find(kSaid), std::string::npos) << c.line;
    }
  }
}

// The ALLFILES list of a FidoNet BBS, shaped like the real one: its banner is copied as
// it is and not counted, its entries keep their own sizes, the console says so once
// per area that carries them, and not for the area whose list has none.
TEST_F(RealListsTest, AllfilesListWholeOncePerArea) {
  const std::string allfiles =
      "                             List of files from\r\n"
      "                               The DARK REALM\r\n"
      "\r\n"
      "***************************************************************************\r\n"
      "* All files lists are regenerated daily at 06:35   --  get'em while       *\r\n"
      "* they're hot!                                                            *\r\n"
      "***************************************************************************\r\n"
      "-----------------------------------------------------------------------------\r\n"
      "ACLI_219.LZH      36584 21-Sep-92  [0] AutoCLI v2.19 by Nic Wilson. Mouseacc, \r\n"
      "                                       screenblanker etc etc.\r\n"
      "ATESTER.LHA       65957 04-Jun-91  [11] Test everything in your Amiga!\r\n"
      "-----------------------------------------------------------------------------\r\n";
  CdFile("dirs.txt",
         "Directory     Description\r\nTDR\\CLI       Cli-Utilities\r\nTDR\\MISC      Misc\r\n"
         "TEXT\\PHREAK   Phreaking\r\n\r\n");
  CdFile("tdr/cli/Files.BBS", allfiles);
  CdFile("tdr/misc/Files.BBS", allfiles);
  CdFile("tdr/cli/acli_219.lzh", "a");
  CdFile("text/phreak/Files.BBS", " Phreaking\r\n ====\r\n0266.ZIP     How to use 0266 codes\r\n");
  CdFile("text/phreak/0266.zip", std::string(11, 'p'));
  RunResult r = Run(Plain());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Out("001.BBS"), allfiles);
  EXPECT_EQ(Out("002.BBS"), allfiles);
  EXPECT_EQ(Out("003.BBS"), CrLf({" Phreaking", " ====", "0266.ZIP     " + Stamp(11) + "How to use 0266 codes"}));
  std::string sum = Out("FILELIST.SUM");
  EXPECT_NE(sum.find(cw::cordwain::SummaryLine("CD001", "Cli-Utilities", 2)), std::string::npos) << sum;
  EXPECT_NE(sum.find(cw::cordwain::SummaryLine("CD002", "Misc", 2)), std::string::npos) << sum;
  EXPECT_NE(sum.find(" 5 Files in 3 areas."), std::string::npos) << sum;
  EXPECT_EQ(Count(r.output, "List already holds sizes and dates"), 2u);
  EXPECT_NE(r.output.find("\r\nList already holds sizes and dates (D:\\TDR\\CLI\\Files.BBS).\r\n"), std::string::npos);
  EXPECT_NE(r.output.find("\r\nList already holds sizes and dates (D:\\TDR\\MISC\\Files.BBS).\r\n"),
            std::string::npos);
}

// A master list made on Unix: "/" is read as "\" and no directory ends in two
// separators, in the download path, the file list, DIRS.BAD and the progress line.
TEST_F(RealListsTest, UnixMadeMasterListGivesDosDirectories) {
  CdFile("dirs.txt",
         "Directory     Description\r\n"
         "source/       Sources of the book\r\n"
         "docs//        Documents\r\n"
         "book/gone/    Not on the CD\r\n"
         "\r\n");
  CdFile("source/Files.BBS", "F2C.TGZ  Fortran to C\r\n");
  CdFile("source/f2c.tgz", std::string(77, 'f'));
  CdFile("docs/Files.BBS", "BOOK.TXT  The book\r\n");
  Dialogue d = Plain();
  d.copy = false;
  RunResult r = Run(d);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(Out("FILEAREA.CTL")
                .find(CrLf({"Area CD001", "     FileAccess Normal/SC", "     FileInfo   Sources of the book",
                            "     DownLoad   D:\\source\\", "     FileList   D:\\source\\Files.BBS", "End Area", "",
                            "Area CD002", "     FileAccess Normal/SC", "     FileInfo   Documents",
                            "     DownLoad   D:\\docs\\", "     FileList   D:\\docs\\Files.BBS", "End Area", ""})),
            std::string::npos)
      << Out("FILEAREA.CTL");
  EXPECT_EQ(Out("DIRS.BAD"),
            CrLf({"Area 003: No Directory D:\\book\\gone\\Files.BBS   \\book\\gone\\   Not on the CD"}));
  EXPECT_NE(r.output.find("\rArea 1, source\\, Sources of the book\x1b[K"), std::string::npos);
  EXPECT_NE(r.output.find("\rArea 2, docs\\, Documents\x1b[K"), std::string::npos);
  EXPECT_NE(r.output.find("\r\nDirectory not found (D:\\book\\gone\\).\r\n"), std::string::npos);
  EXPECT_EQ(r.output.find("/\\"), std::string::npos);
  EXPECT_EQ(r.output.find("\\\\"), std::string::npos);
}

// A record that names its list file: the folder holding the list is the area's
// directory for the download path, the size lookups and a built list; the list path
// stays as read. The first record's "/" (Unix-made) is read as "\".
TEST_F(RealListsTest, RecordNamingItsListFileUsesTheListsFolder) {
  CdFile("dirs.txt",
         "Directory          Description\r\n"
         "/games/files.bbs   Games\r\n"
         "\\UTILS\\FILES.BBS   Utilities\r\n"
         "\\NOPE\\FILES.BBS    Not on the CD\r\n"
         "\r\n");
  CdFile("games/files.bbs", "TETRIS.ZIP Blocks\r\n");
  CdFile("games/tetris.zip", "12345");
  CdFile("utils/zip.zip", std::string(2000, 'z'));
  // Defaults declined: the sample has no backslash, so the side and the kind are asked.
  const std::string accepted = "2\nD:\n1\nY\nY\n";
  const std::string declined = "2\nD:\n1\nN\n\n1\nY\nY\nN\n";
  for (bool copy : {true, false}) {
    Dialogue d = Plain();
    d.copy = copy;
    std::string answers = d.Text();
    ASSERT_EQ(answers.substr(0, accepted.size()), accepted);
    answers.replace(0, accepted.size(), declined);
    RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, Options(answers));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string ctl = Out("FILEAREA.CTL");
    std::string list1 = copy ? "E:\\CDROM\\001.BBS" : "D:\\games\\files.bbs";
    std::string list2 = copy ? "E:\\CDROM\\002.BBS" : "D:\\UTILS\\FILES.BBS";
    EXPECT_NE(ctl.find("     DownLoad   D:\\games\\\r\n     FileList   " + list1 + "\r\n"), std::string::npos) << ctl;
    if (copy) {
      EXPECT_NE(ctl.find("     DownLoad   D:\\UTILS\\\r\n     FileList   " + list2 + "\r\n"), std::string::npos)
          << ctl;
      EXPECT_EQ(Out("001.BBS"), CrLf({"TETRIS.ZIP " + Stamp(5) + "Blocks"}));
      EXPECT_EQ(Out("002.BBS"), CrLf({"zip.zip " + Stamp(2000), ""}));
      EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 002: List Created D:\\UTILS\\   Utilities",
                                       "Area 003: No Directory \\NOPE\\FILES.BBS   \\NOPE\\   Not on the CD"}));
    } else {
      // Without copies no list is built: the list of UTILS is missing.
      EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 002:     No Files \\UTILS\\FILES.BBS   \\UTILS\\   Utilities",
                                       "Area 003: No Directory \\NOPE\\FILES.BBS   \\NOPE\\   Not on the CD"}));
    }
  }
}

// A directory the CD does not have (or a file in its place) is said as such and no
// list is built for it; an existing directory without files keeps "No Files".
TEST_F(RealListsTest, MissingDirectoryIsSaidAsSuch) {
  CdFile("dirs.txt",
         "Directory     Description\r\n"
         "OS2\\UTILZ     Typo of UTILS\r\n"
         "OS2\\EMPTY     Nothing here\r\n"
         "OS2\\README    A file, not a folder\r\n"
         "\r\n");
  tree.MakeDirs("cd/os2/empty/sub");
  tree.MakeDirs("cd/os2/utils");
  CdFile("os2/readme", "read me\r\n");
  RunResult r = Run(Plain());
  // No directory of this list can be used, so the run writes no area and ends with 9.
  ASSERT_EQ(r.exitCode, 9) << r.output;
  EXPECT_EQ(Out("DIRS.BAD"), CrLf({"Area 001: No Directory D:\\OS2\\UTILZ\\Files.BBS   \\OS2\\UTILZ\\   Typo of UTILS",
                                   "Area 002:     No Files D:\\OS2\\EMPTY\\Files.BBS   \\OS2\\EMPTY\\   Nothing here",
                                   "Area 003: No Directory D:\\OS2\\README\\Files.BBS   \\OS2\\README\\   A file, not "
                                   "a folder"}));
  EXPECT_NE(r.output.find("\x1b[K\r\nDirectory not found (D:\\OS2\\UTILZ\\).\r\n\rArea 2, "), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\x1b[K\r\nBuilding File List : 0 files!\r\n\r\nBad File list (D:\\OS2\\EMPTY\\Files.BBS)."
                          "\r\n\rArea 3, "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\x1b[K\r\nDirectory not found (D:\\OS2\\README\\).\r\n"), std::string::npos);
  EXPECT_EQ(Count(r.output, "Building File List"), 1u);
  EXPECT_EQ(Out("FILEAREA.CTL").find("Area CD"), std::string::npos);
}

}  // namespace
}  // namespace cwtest
