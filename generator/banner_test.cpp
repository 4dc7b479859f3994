/*
 * Checks banner drawing against fonts made by hand in memory, then the built font file against its
 * text source. The fixture fills the program-wide font and marks it loaded, so `RenderBanner`
 * returns early from its loading step and draws from these bytes; each test's font is released
 * afterwards. The last test uses neither fixture nor renderer and compares the two files directly.
 */
#include "generator/banner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/temp_tree.h"

namespace cw::cordwain {
namespace {

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 256 codes of 8 rows, all blank, so a test lights just the pixels it needs.
    Font().bytes.assign(2048, 0);
    Font().loaded = true;
  }
  void TearDown() override { ReleaseBannerFont(); }
  BannerLines Draw(std::string_view text, const std::string& start = "") {
    BannerLines lines;
    for (std::string& l : lines) l = start;
    RenderBanner(text, lines);
    return lines;
  }
};

TEST_F(BannerTest, HalfBlocksShowTwoPixelRowsPerLine) {
  // Row 2j lit at the left, row 2j + 1 lit at the right, both rows lit in the middle.
  std::uint8_t* glyph = &Font().bytes[8 * 'x'];
  glyph[2] = 0x80;
  glyph[3] = 0x01;
  glyph[4] = 0x18;
  glyph[5] = 0x18;
  BannerLines lines = Draw("x");
  EXPECT_EQ(lines[0], std::string(8, ' '));
  EXPECT_EQ(lines[1], "\xDF      \xDC");
  EXPECT_EQ(lines[2], "   \xDB\xDB   ");
  EXPECT_EQ(lines[3], std::string(8, ' '));
}

TEST_F(BannerTest, EachCharacterAddsEightColumnsUpToEighty) {
  for (const std::string& line : Draw("CD007", "\xBA")) EXPECT_EQ(line.size(), 41u);
  // The border counts towards the limit: 1 + 80 is cut to 80, so 'J' loses its last column.
  for (const std::string& line : Draw("ABCDEFGHIJ", "\xBA")) EXPECT_EQ(line.size(), 80u);
  for (const std::string& line : Draw("", "\xBA")) EXPECT_EQ(line, "\xBA");
  for (const std::string& line : Draw(std::string(300, 'A'))) EXPECT_EQ(line.size(), 80u);
}

TEST_F(BannerTest, CharactersBeyondAShortFontAreBlank) {
  Font().bytes.assign(128, 0xFF);  // one record: codes 0 to 15 only
  // The literal is split because "\x01A" would take the 'A' as a hex digit.
  BannerLines lines =
      Draw(std::string("\x01"
                       "A",
                       2));
  // 'A' is code 65: its rows start at byte 520, past the 128 loaded.
  EXPECT_EQ(lines[0], std::string(8, '\xDB') + std::string(8, ' '));
}

TEST(BuiltFont, IsTheDrawnSourceCompiledBesideTheProgram) {
  std::string fontPath = (std::filesystem::path(CORDWAIN_BINARY).parent_path() / "Normal.88").string();
  std::string bytes = cwtest::ReadHostFile(fontPath);
  ASSERT_EQ(bytes.size(), 2048u);
  // Every printable ASCII character is drawn; the space and the codes outside are blank.
  for (int c = 0; c < 256; ++c) {
    bool blank = bytes.substr(8 * c, 8) == std::string(8, '\0');
    EXPECT_EQ(blank, c <= 32 || c >= 127) << c;
  }
  // 'A' as the source draws it.
  std::ifstream source(std::string(CORDWAIN_SOURCE_DIR) + "/generator/font/normal88.txt");
  std::stringstream text;
  text << source.rdbuf();
  std::string drawn = text.str();
  std::size_t at = drawn.find("char 41 A\n");
  ASSERT_NE(at, std::string::npos);
  for (int row = 0; row < 8; ++row) {
    // The heading takes 10 characters, each row 8 cells and a newline.
    std::string cells = drawn.substr(at + 10 + 9 * static_cast<std::size_t>(row), 8);
    unsigned char expected = 0;
    for (int col = 0; col < 8; ++col)
      if (cells[col] == '#') expected |= static_cast<unsigned char>(0x80 >> col);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8 * 'A' + row]), expected) << row;
  }
}

}  // namespace
}  // namespace cw::cordwain
