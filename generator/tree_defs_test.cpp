/*
 * Compares the group definitions, the menu lines and the side files with their exact expected
 * text, line ends included. The two plain text functions are called directly, while the other
 * cases use a fixture that supplies settings, run state and file helpers: a test changes a few
 * settings, opens a file, writes, and checks what Finish gives back. Settings a test leaves alone
 * matter too, since the expected lines rely on the fixture's version 2, prefix "CD", pad size 3,
 * access "Normal/SC" and empty CD description.
 */
#include "generator/tree_defs.h"

#include <gtest/gtest.h>

#include "generator/area_writer.h"
#include "generator/bad_dirs.h"
#include "generator/cd_settings.h"
#include "testing/writer_fixture.h"

namespace cw::cordwain {
namespace {

using cwtest::CrLf;

// Trimming works from the end and stops at the first ASCII letter or digit, so "A.B" keeps its
// inner dot. The byte 0x81 counts as neither and is dropped, and ".-_" shrinks to an empty name.
TEST(TreeGroupName, DropsTrailingCharactersThatAreNotLettersOrDigits) {
  struct Case {
    const char* prefix;
    const char* group;
  };
  for (const Case& c : {Case{"CD.", "CD"}, Case{"OS2_", "OS2"}, Case{"CD-", "CD"}, Case{"1-", "1"}, Case{".-_", ""},
                        Case{"", ""}, Case{"A.B", "A.B"}, Case{"CD\x81", "CD"}, Case{"cd9", "cd9"}}) {
    EXPECT_EQ(TreeGroupName(c.prefix), c.group) << c.prefix;
  }
}

// Doubling can make the text twice as long, so the result is a std::string and not a short string:
// 300 brackets give 600.
TEST(DoubleBrackets, DoublesEveryOpeningBracketOnly) {
  EXPECT_EQ(DoubleBrackets("[Games] [Demo]"), "[[Games] [[Demo]");
  EXPECT_EQ(DoubleBrackets("no brackets]"), "no brackets]");
  EXPECT_EQ(DoubleBrackets(std::string(300, '[')), std::string(600, '['));  // not cut at 255
}

class TreeDefsTest : public cwtest::WriterTest {
 protected:
  // Opens the list afresh on each call, so the text returned holds only the lines of that call.
  // The same pad size sets the zeros in the number and the width of its field.
  std::string MenuLines(std::initializer_list<std::pair<std::uint16_t, const char*>> areas) {
    Open(run.areaList, "QUILLON.MEC");
    for (const auto& [number, description] : areas) {
      AppendAreaMenuLine(run.areaList, AreaNumberText(number, settings.padSize), description, settings);
    }
    return Finish(run.areaList, "QUILLON.MEC");
  }
};

TEST_F(TreeDefsTest, MenuLineNameFieldIsAtLeastTwoWide) {
  struct Case {
    std::uint8_t version;
    std::uint16_t pad;
    std::uint16_t number;
    const char* line;
  };
  // The number's width is the pad size, but at least 2. Pad 1 turns 7 into "7" plus one blank, and
  // the fixed space before "[gray]" makes two. With prefix "CD" and pad 0 the field is 2 + 2 wide,
  // so "CD7" gets one blank. "CD123" is already longer than its field of 4 and is not cut.
  const Case cases[] = {
      {2, 3, 7, "[lightmagenta]CD007 [gray]... [cyan]Games for OS/2"},
      {3, 3, 7, "[lightmagenta]007 [gray]... [cyan]Games for OS/2"},
      {3, 1, 7, "[lightmagenta]7  [gray]... [cyan]Games for OS/2"},
      {2, 0, 7, "[lightmagenta]CD7  [gray]... [cyan]Games for OS/2"},
      {2, 1, 123, "[lightmagenta]CD123 [gray]... [cyan]Games for OS/2"},
  };
  for (const Case& c : cases) {
    settings.ctlVersion = c.version;
    settings.padSize = c.pad;
    EXPECT_EQ(MenuLines({{c.number, "Games for OS/2"}}), c.line + std::string("\r\n")) << c.line;
  }
}

// One description goes to both outputs: the menu source needs "[[" to show a bracket, while the
// control file takes the text as it is.
TEST_F(TreeDefsTest, BracketsDoubledInTheMenuAndSingleInTheControlFile) {
  run.areaListIsConsole = false;
  Open(run.areaList, "QUILLON.MEC");
  TextFile ctl;
  Open(ctl, "FILEAREA.CTL");
  // Asserted, because the comparisons below mean nothing unless the area was written. Area 1 with
  // pad size 3 becomes CD001.
  ASSERT_TRUE(WriteAreaDefinition(ctl, {ShortString("GAMES"), ShortString("[Games] [Demo]"), true, true}, 1,
                                  {.list = ListMode::kNamed, .menuLine = true}, settings, run));
  EXPECT_EQ(Finish(run.areaList, "QUILLON.MEC"), "[lightmagenta]CD001 [gray]... [cyan][[Games] [[Demo]\r\n");
  EXPECT_NE(Finish(ctl, "FILEAREA.CTL").find("     FileInfo   [Games] [Demo]\r\n"), std::string::npos);
}

// The prefix "CD-" loses its dash, and the resulting "CD" names the menu, the area and the side
// file CD.MEC.
TEST_F(TreeDefsTest, MaximusTwoMenuGatewayAreaAndSideFiles) {
  CdSettings& s = settings;
  s.areaPrefix = cw::ShortString("CD-");
  s.cdDescription = cw::ShortString("Hobbes OS/2 CD");
  std::string out = OutDir();
  std::string lines = CrLf(
      {"Menu CD", "     Title       Nil", "     MenuFile    " + out + "CD", "     Area_Change File Twit \"A\"",
       "End Menu", "", "Area CD", "     FileAccess    Normal/SC", "     FileInfo      Hobbes OS/2 CD",
       "     FileBarricade " + out + "Bar.DAT", "     FileMenuName  CD", "     Download      " + out, "End Area", ""});
  TextFile file;
  Open(file, "preview");
  WriteTreeDefinitions(file, false, settings);
  EXPECT_EQ(Finish(file, "preview"), lines);
  // Has to be checked before the full call below, which makes both files.
  EXPECT_FALSE(OutputExists("CD.MEC"));
  EXPECT_FALSE(OutputExists("Bar.DAT"));

  Open(file, "full");
  const ShortString group = WriteTreeDefinitions(file, true, settings);
  EXPECT_EQ(Finish(file, "full"), lines + CrLf({"% Sub-dir def for \"Offline Tagger\"", "%TAG PATH \\CD", ""}));
  EXPECT_EQ(Output("CD.MEC"),
            CrLf({"[Link]" + out + "Quillon", "[clear_stacked Menu_CMD Area_Change]", "[Key_Poke]|"}));
  EXPECT_EQ(Output("Bar.DAT"), "!All\r\n");
  EXPECT_EQ(group, "CD");
}

// A prefix of dots alone leaves an empty group name, so the first line is "Menu", a space and CR
// LF: the seven characters compared.
TEST_F(TreeDefsTest, MaximusTwoWithoutCdDescriptionHasNoFileInfoLine) {
  settings.areaPrefix = cw::ShortString("...");
  TextFile file;
  Open(file, "preview");
  WriteTreeDefinitions(file, false, settings);
  std::string text = Finish(file, "preview");
  EXPECT_EQ(text.find("FileInfo"), std::string::npos);
  EXPECT_EQ(text.substr(0, 7), "Menu \r\n");
}

// Unlike the 2.xx form, an empty description does not drop its line, which then ends in "- " with
// the trailing space. The full form adds the tagger lines here too, but no side files.
TEST_F(TreeDefsTest, MaximusThreeFileDivision) {
  CdSettings& s = settings;
  s.ctlVersion = 3;
  s.areaPrefix = cw::ShortString("OS2_");
  s.access = cw::ShortString("Normal/SC!R");
  TextFile file;
  Open(file, "full");
  WriteTreeDefinitions(file, true, settings);
  EXPECT_EQ(Finish(file, "full"), CrLf({"", "FileDivisionBegin OS2 Normal/SC!R - ", "",
                                        "% Sub-dir def for \"Offline Tagger\"", "%TAG PATH \\OS2", ""}));
  EXPECT_FALSE(OutputExists("OS2.MEC"));
  EXPECT_FALSE(OutputExists("Bar.DAT"));
}

}  // namespace
}  // namespace cw::cordwain
