/*
 * These tests drive the area definition writer and its path helpers against a small fake CD tree
 * and compare the resulting text byte for byte. Plain tables cover the path helpers; the rest
 * write areas through the fixture, which supplies the `settings`, the `run` state and the `tree`
 * of files. A test changes the settings first, then writes areas into a control file, finishes
 * that file and compares its text. The bad-directory log stays open between areas, so it is closed
 * before it is read back.
 */
#include "generator/area_writer.h"

#include <gtest/gtest.h>

#include "generator/bad_dirs.h"
#include "generator/cd_settings.h"
#include "testing/writer_fixture.h"

namespace cw::cordwain {
namespace {

using cwtest::CrLf;

TEST(NormalisedDirectory, PutsOneBackslashAtEachEnd) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A directory field is never checked for being a file name, so '\GAMES\FILES.BBS' simply gains a
  // backslash. With two backslashes alone, one is dropped and the other serves as both front and
  // end.
  for (const Case& c : {Case{"GAMES", "\\GAMES\\"}, Case{"\\GAMES\\", "\\GAMES\\"}, Case{"", "\\"},
                        Case{"OS2\\UTIL", "\\OS2\\UTIL\\"}, Case{"\\GAMES\\FILES.BBS", "\\GAMES\\FILES.BBS\\"},
                        // written the Unix way, and never two separators at the end
                        Case{"source/", "\\source\\"}, Case{"source\\", "\\source\\"}, Case{"source//", "\\source\\"},
                        Case{"/os2/util", "\\os2\\util\\"}, Case{"/", "\\"}, Case{"\\\\", "\\"}}) {
    EXPECT_EQ(NormalisedDirectory(c.in), c.out) << c.in;
  }
}

TEST(ListFolder, TheFolderThatHoldsTheList) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The drive is dropped whichever it is: 'F:\SECRET.TXT' gives '\'. Refusing a list on another
  // drive is therefore not this function's work but happens when the list is looked for.
  for (const Case& c : {Case{"\\GAMES\\FILES.BBS", "\\GAMES\\"}, Case{"D:\\GAMES\\FILES.BBS", "\\GAMES\\"},
                        Case{"GAMES\\FILES.BBS", "\\GAMES\\"}, Case{"\\OS2\\UTIL\\LIST.TXT", "\\OS2\\UTIL\\"},
                        Case{"FILES.BBS", "\\"}, Case{"\\FILES.BBS", "\\"}, Case{"F:\\SECRET.TXT", "\\"},
                        Case{"/games/files.bbs", "\\games\\"}, Case{"", "\\"}}) {
    EXPECT_EQ(ListFolder(c.in), c.out) << c.in;
  }
}

class AreaWriterTest : public cwtest::WriterTest {
 protected:
  // One area written as the run writes it; the record takes the fixture's nameIsPath.
  bool WriteArea(TextFile& file, const std::string& dir, const std::string& description, std::uint16_t number,
                 ListMode list, bool offline = false, bool feedFileList = false) {
    MasterRecord record{ShortString(dir), ShortString(description), settings.nameIsPath, true};
    // The menu line flag keeps its default of false, so these areas add nothing to the area list
    // and no such output has to be open.
    return WriteAreaDefinition(file, record, number, {.list = list, .offline = offline, .feedFileList = feedFileList},
                               settings, run);
  }
  // For areas that must be accepted: each call starts a control file of its own, so the text
  // returned holds this one definition and nothing else.
  std::string Definition(const char* dir, const char* description, std::uint16_t number, ListMode mode,
                         bool offline) {
    TextFile file;
    Open(file, "FILEAREA.CTL");
    EXPECT_TRUE(WriteArea(file, dir, description, number, mode, offline));
    return Finish(file, "FILEAREA.CTL");
  }
};

TEST_F(AreaWriterTest, HeaderNamesTheProgramTheDateTheDialectAndTheNote) {
  TextFile file;
  Open(file, "h");
  WriteControlHeader(file, "For online ROM.", settings);
  // An empty note drops its own line but keeps the blank line that ends the header, so the second
  // header is one line shorter.
  WriteControlHeader(file, "", settings);
  EXPECT_EQ(Finish(file, "h"),
            CrLf({"% Cordwain " CORDWAIN_VERSION_TEXT, "% on 05/03/1997 at 14:07 for Maximus 2.xx", "% For online ROM.",
                  "", "% Cordwain " CORDWAIN_VERSION_TEXT, "% on 05/03/1997 at 14:07 for Maximus 2.xx", ""}));
}

TEST_F(AreaWriterTest, MaximusTwoDefinitionWithItsKeywordColumns) {
  // Extra lines are counted from 1, so with a count of 2 elements 1 and 2 are written and element
  // 0 is never used.
  settings.extraLineCount = 2;
  settings.extraLines[1] = cw::ShortString("Type CD");
  settings.extraLines[2] = cw::ShortString("FileOverride x");
  EXPECT_EQ(
      Definition("GAMES", "Games for OS/2", 7, ListMode::kNamed, false),
      CrLf({"Area CD007", "     FileAccess Normal/SC", "     FileInfo   Games for OS/2", "     DownLoad   D:\\GAMES\\",
            "     FileList   D:\\GAMES\\Files.BBS", "     Type CD", "     FileOverride x", "End Area", ""}));
}

TEST_F(AreaWriterTest, MaximusTwoOfflineCopiedListPointsIntoOutputDir) {
  std::string out = OutDir();
  // Offline changes only the download path, while the list mode alone decides that the FileList
  // line names the copy. The copy's name carries the padded number without the area prefix:
  // 007.BBS, not CD007.BBS.
  EXPECT_EQ(Definition("\\GAMES\\", "", 7, ListMode::kNamedCopy, true),
            CrLf({"Area CD007", "     FileAccess Normal/SC", "     FileInfo   ", "     DownLoad   " + out,
                  "     FileList   " + out + "007.BBS", "End Area", ""}));
}

TEST_F(AreaWriterTest, MaximusThreeDefinitionLeavesPrefixOutUnderTreeDefinitions) {
  CdSettings& s = settings;
  s.ctlVersion = 3;
  s.access = cw::ShortString("Normal/SC!R");
  s.extraLineCount = 1;
  s.extraLines[1] = cw::ShortString("Type CD");
  // Extra lines keep their five-space indent in this dialect too, although its own keywords are
  // indented by three.
  std::string body = CrLf({"   ACS      Normal/SC!R", "   Desc     Games", "   Download D:\\GAMES\\",
                           "   FileList D:\\GAMES\\Files.BBS", "     Type CD", "End FileArea", ""});
  // The offline flag has no meaning in this dialect: the download path stays on the CD.
  EXPECT_EQ(Definition("GAMES", "Games", 7, ListMode::kNamed, true), "FileArea CD007\r\n" + body);
  // Only the first line differs under tree definitions, so the same body serves both checks.
  s.treeDefs = true;
  EXPECT_EQ(Definition("GAMES", "Games", 7, ListMode::kNamed, true), "FileArea 007\r\n" + body);
}

// The download path is the folder that holds the list, not the list with a backslash
// after it: callers could not download from a "directory" that is a file.
TEST_F(AreaWriterTest, RecordNamingTheListItselfDownloadsFromItsFolder) {
  settings.nameIsPath = false;
  EXPECT_EQ(Definition("\\GAMES\\FILES.BBS", "G", 1, ListMode::kNamed, false),
            CrLf({"Area CD001", "     FileAccess Normal/SC", "     FileInfo   G", "     DownLoad   D:\\GAMES\\",
                  "     FileList   D:\\GAMES\\FILES.BBS", "End Area", ""}));
}

TEST_F(AreaWriterTest, ListsNotCopiedNeedAnExistingFileAndAreNotRead) {
  tree.Write("cd/GAMES/Files.BBS", "x");  // one byte: enough when the list is not read
  tree.MakeDirs("cd/DIRONLY/Files.BBS");  // a directory of that name is no list
  TextFile file;
  Open(file, "FILEAREA.CTL");
  EXPECT_TRUE(WriteArea(file, "GAMES", "Games", 1, ListMode::kRead));
  EXPECT_FALSE(WriteArea(file, "MISSING", "Gone", 2, ListMode::kRead));
  EXPECT_FALSE(WriteArea(file, "DIRONLY", "Dir", 3, ListMode::kRead));
  // The count of logged lines doubles as the test for whether the log exists yet, so it has to
  // grow by one for each rejected area.
  EXPECT_EQ(run.badDirCount, 2);
  std::string ctl = Finish(file, "FILEAREA.CTL");
  EXPECT_NE(ctl.find("Area CD001"), std::string::npos);
  EXPECT_EQ(ctl.find("Area CD002"), std::string::npos);
  run.badDirLog.Close();
  // The reason is right-aligned to 12 characters: 'No Directory' fills them, 'No Files' gets four
  // spaces in front, and one more follows the colon. DIRONLY itself exists, so its unusable list
  // counts as no files.
  EXPECT_EQ(Output("DIRS.BAD"), CrLf({"Area 002: No Directory D:\\MISSING\\Files.BBS   \\MISSING\\   Gone",
                                             "Area 003:     No Files D:\\DIRONLY\\Files.BBS   \\DIRONLY\\   Dir"}));
}

// A directory the CD does not have (or a file in its place) is told apart from an empty
// one, in every mode that looks at the list, and no list is built for it.
TEST_F(AreaWriterTest, MissingDirectoryIsNoDirectoryAndEmptyOneNoFiles) {
  CdSettings& s = settings;
  s.createMissingLists = true;
  // A folder that holds only a subfolder has nothing to list, so even with list building switched
  // on the area is rejected.
  tree.MakeDirs("cd/EMPTY/SUB");
  tree.Write("cd/AFILE", "not a directory");
  struct Case {
    ListMode mode;
    bool fileList;
  };
  // The three cases take the three ways a list is looked at: processed with a copy, processed
  // without one, and only tested for existence.
  for (const Case& c : {Case{ListMode::kCopied, true}, Case{ListMode::kRead, true}, Case{ListMode::kRead, false}}) {
    s.makeFileList = c.fileList;
    // A count of zero makes the next logged line create DIRS.BAD afresh. Without this the second
    // pass would write to the log closed at the end of the first.
    run.badDirCount = 0;
    TextFile file;
    Open(file, "FILEAREA.CTL");
    Open(run.fileList, "FILELIST.TXT");
    Open(run.summary, "FILELIST.SUM");
    EXPECT_FALSE(WriteArea(file, "MISSING", "Typo", 1, c.mode, false, c.fileList));
    EXPECT_FALSE(WriteArea(file, "EMPTY", "Empty", 2, c.mode, false, c.fileList));
    EXPECT_FALSE(WriteArea(file, "AFILE", "A file", 3, c.mode, false, c.fileList));
    // Nothing of a definition is written before its list is accepted, so rejected areas leave the
    // control file empty rather than half filled.
    EXPECT_EQ(Finish(file, "FILEAREA.CTL"), "");
    Finish(run.fileList, "FILELIST.TXT");
    Finish(run.summary, "FILELIST.SUM");
    run.badDirLog.Close();
    EXPECT_EQ(Output("DIRS.BAD"), CrLf({"Area 001: No Directory D:\\MISSING\\Files.BBS   \\MISSING\\   Typo",
                                        "Area 002:     No Files D:\\EMPTY\\Files.BBS   \\EMPTY\\   Empty",
                                        "Area 003: No Directory D:\\AFILE\\Files.BBS   \\AFILE\\   A file"}))
        << static_cast<int>(c.mode) << c.fileList;
  }
  // The preview looks at nothing.
  TextFile file;
  Open(file, "FILEAREA.CTL");
  EXPECT_TRUE(WriteArea(file, "MISSING", "Typo", 1, ListMode::kNamedCopy));
  Finish(file, "FILEAREA.CTL");
}

// A record that names its list: its folder is where sizes are looked up and where a
// missing list is built from, and a missing folder is a missing directory.
TEST_F(AreaWriterTest, RecordNamingTheListLooksUpSizesInItsFolder) {
  CdSettings& s = settings;
  s.nameIsPath = false;
  s.insertSizeDate = true;
  s.createMissingLists = true;
  tree.Write("cd/GAMES/FILES.BBS", "A.ZIP  A game\r\n");
  tree.Write("cd/GAMES/A.ZIP", "0123456789");
  tree.Write("cd/UTILS/B.ZIP", "01234");
  TextFile file;
  Open(file, "FILEAREA.CTL");
  EXPECT_TRUE(WriteArea(file, "\\GAMES\\FILES.BBS", "Games", 1, ListMode::kCopied));
  // UTILS has no list, so one is built from the folder. The area is accepted and still gets a line
  // in DIRS.BAD, which thus holds more than rejected areas.
  EXPECT_TRUE(WriteArea(file, "\\UTILS\\FILES.BBS", "Utilities", 2, ListMode::kCopied));
  EXPECT_FALSE(WriteArea(file, "\\NOPE\\FILES.BBS", "Gone", 3, ListMode::kCopied));
  std::string ctl = Finish(file, "FILEAREA.CTL");
  EXPECT_NE(ctl.find("     DownLoad   D:\\GAMES\\\r\n"), std::string::npos) << ctl;
  EXPECT_NE(ctl.find("     DownLoad   D:\\UTILS\\\r\n"), std::string::npos) << ctl;
  // The size is right-aligned in ten columns after the name: ten bytes show as eight spaces and
  // '10', the five bytes of B.ZIP as nine spaces and '5'.
  EXPECT_EQ(Output("001.BBS").substr(0, 7 + 10), "A.ZIP  " + std::string(8, ' ') + "10");
  EXPECT_EQ(Output("002.BBS").substr(0, 6 + 10), "B.ZIP " + std::string(9, ' ') + "5");
  run.badDirLog.Close();
  // The log shows the list path as the record spells it, so no drive appears before
  // '\NOPE\FILES.BBS' although it was looked for on the CD.
  EXPECT_EQ(Output("DIRS.BAD"), CrLf({"Area 002: List Created D:\\UTILS\\   Utilities",
                                      "Area 003: No Directory \\NOPE\\FILES.BBS   \\NOPE\\   Gone"}));
}

TEST_F(AreaWriterTest, BadDirectoryLogIsMadeOnlyWhenALineIsWritten) {
  tree.Write("out/DIRS.BAD", "earlier run\r\n");
  tree.Write("cd/GAMES/Files.BBS", "A.ZIP x\r\n");
  TextFile file;
  Open(file, "FILEAREA.CTL");
  EXPECT_TRUE(WriteArea(file, "GAMES", "Games", 1, ListMode::kRead));
  Finish(file, "FILEAREA.CTL");
  EXPECT_EQ(Output("DIRS.BAD"), "earlier run\r\n");
  // The first line of this run replaces the earlier log instead of adding to it, so 'earlier run'
  // is gone from the final text.
  LogBadDirectory(run, settings.outputDir, "003", "List Created", "D:\\X\\   Desc");
  LogBadDirectory(run, settings.outputDir, "004", "No Files", "y");
  run.badDirLog.Close();
  EXPECT_EQ(Output("DIRS.BAD"), CrLf({"Area 003: List Created D:\\X\\   Desc", "Area 004:     No Files y"}));
}

TEST_F(AreaWriterTest, DivisionEndOnlyForMaximusThreeWithTreeDefinitions) {
  struct Case {
    std::uint8_t version;
    bool tree;
    const char* text;
  };
  for (const Case& c : {Case{3, true, "FileDivisionEnd\r\n\r\n"}, Case{3, false, ""}, Case{2, true, ""}}) {
    settings.ctlVersion = c.version;
    settings.treeDefs = c.tree;
    TextFile file;
    Open(file, "end");
    WriteDivisionEnd(file, settings);
    // The version is an 8-bit integer, which a stream would print as a character; the cast makes a
    // failure show the number.
    EXPECT_EQ(Finish(file, "end"), c.text) << int(c.version) << c.tree;
  }
}

// A record that names its list itself may not make the generator read another drive:
// the list would end up in the BBS's public file lists.
TEST_F(AreaWriterTest, RecordNamingAListOnAnotherDriveIsNotRead) {
  CdSettings& s = settings;
  s.nameIsPath = false;
  s.copyLists = true;
  tree.Write("host/SECRET.TXT", "root:secret\r\nmore\r\n");
  tree.Write("cd/GAMES/FILES.BBS", "A.ZIP x\r\n");
  // Drive F: is made to lead to the folder that really holds the list, so the area is rejected
  // because of its drive and not because the file is missing.
  setenv("DOS_DRIVE_F", tree.Path("host").c_str(), 1);
  TextFile file;
  Open(file, "FILEAREA.CTL");
  EXPECT_FALSE(WriteArea(file, "F:\\SECRET.TXT", "Leak", 1, ListMode::kCopied));
  EXPECT_FALSE(WriteArea(file, "C:" + tree.Path("host/SECRET.TXT"), "Leak", 2, ListMode::kRead));
  EXPECT_FALSE(OutputExists("001.BBS"));
  // Without a drive the list is looked for on the CD; the texts keep the path as read.
  EXPECT_TRUE(WriteArea(file, "\\GAMES\\FILES.BBS", "Games", 3, ListMode::kCopied));
  // The drive is compared without regard to case, and the path is passed on as spelled, hence the
  // lower-case 'd:' in the FileList line below.
  EXPECT_TRUE(WriteArea(file, "d:\\GAMES\\FILES.BBS", "Games", 4, ListMode::kRead));
  // The environment belongs to the whole process, so the drive is removed again before it can
  // reach later tests.
  unsetenv("DOS_DRIVE_F");
  EXPECT_EQ(Output("003.BBS"), "A.ZIP x\r\n");
  std::string ctl = Finish(file, "FILEAREA.CTL");
  EXPECT_NE(ctl.find("     FileList   d:\\GAMES\\FILES.BBS\r\n"), std::string::npos);
  run.badDirLog.Close();
  // The first line is 49 characters long with its line end; the second names a path on the host
  // that varies. A refused drive is logged as 'No Files', since the CD is not searched for a
  // directory then.
  EXPECT_EQ(Output("DIRS.BAD").substr(0, 49),
            "Area 001:     No Files F:\\SECRET.TXT   \\   Leak\r\n");
}

}  // namespace
}  // namespace cw::cordwain
