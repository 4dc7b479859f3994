/*
 * Checks the 255-character limit of ShortString and the helpers that pad, trim, repeat, upper-case
 * and right-align text, each against fixed expected results. Padding and trimming run from tables,
 * so a new case is one more row, and a failing row reports its input. The expected values pin down
 * exact cuts and fill counts, so a change of rounding or of a limit shows up here.
 */
#include "support/short_string.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(ShortStringTest, AssignmentAndConcatenationCutAt255) {
  ShortString s(std::string(300, 'x'));
  EXPECT_EQ(s.size(), 255u);
  ShortString t(std::string(250, 'a'));
  t += "bcdefghij";
  EXPECT_EQ(t.size(), 255u);
  // Of the nine characters appended to 250, only the first five fit.
  EXPECT_EQ(t.str().substr(250), "bcdef");
  EXPECT_EQ((ShortString(std::string(200, 'a')) + ShortString(std::string(100, 'b'))).size(), 255u);
  // A single character added to a full text is dropped.
  t += 'z';
  EXPECT_EQ(t.size(), 255u);
}

struct PadCase {
  const char* text;
  const char* fill;
  int width;
  std::uint8_t mode;
  const char* want;
};

// Width 0 returns the text whole, since cutting needs a width above 0. Mode 0 sets neither fill
// bit, so nothing is added.
TEST(PadTextTest, Table) {
  const PadCase cases[] = {
      {"7", "0", 3, kFillBefore, "007"},
      {"abc", " ", 10, kFillAfter, "abc       "},
      {"abcdef", " ", 4, kFillAfter, "abcd"},
      {"abcdef", "0", -4, kFillBefore, "abcdef"},
      {"ab", "*", 6, kCentre, "***ab*"},
      {"ab", "*", 4, kCentre, "**ab"},   // N = 2: two before, none after
      {"ab", "*", 5, kCentre, "**ab*"},  // N = 3: two before, one after
      {"a", "*", 5, kCentre, "***a*"},   // N = 4: three before, one after
      {"x", "ab", 6, kFillAfter, "xababa"},
      {"x", "ab", 6, kFillBefore, "ababax"},
      {"abc", " ", 0, kFillAfter, "abc"},
      {"abc", " ", 6, 0, "abc"},
      {"", " ", 3, kFillAfter, "   "},
      {"ab", "", 5, kFillAfter, "ab"},  // nothing to pad with
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadText(c.text, c.fill, c.width, c.mode), c.want)
        << "'" << c.text << "' width " << c.width << " mode " << int(c.mode);
  }
}

TEST(PadTextTest, WidthBeyond255ActsAs255) {
  EXPECT_EQ(PadText("a", " ", 300, kFillAfter).size(), 255u);
  // The text already fills the clamped width of 255 and comes back unpadded.
  EXPECT_EQ(PadText(std::string(255, 'q'), " ", 1000, kFillAfter).size(), 255u);
  EXPECT_EQ(PadText("a", " ", -300, kFillBefore).size(), 255u);
}

// The set is matched character by character, in no order: ".-" strips both "-." and ".-". A tab
// stays because only the space is listed.
TEST(TrimCharsTest, Table) {
  struct {
    const char* text;
    const char* set;
    std::uint8_t mode;
    const char* want;
  } cases[] = {
      {"  a b  ", " ", kTrimBoth, "a b"},     {"  a b  ", " ", kTrimEnd, "  a b"},
      {"  a b  ", " ", kTrimStart, "a b  "},  {"    ", " ", kTrimBoth, ""},
      {"\tx\t", " ", kTrimBoth, "\tx\t"},     {"-.x.-", ".-", kTrimBoth, "x"},
      {"abc", " ", 0, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimChars(c.text, c.set, c.mode), c.want) << c.text;
}

TEST(RepeatTextTest, KeepsWholeCopiesOnly) {
  EXPECT_EQ(RepeatText("=", 76), std::string(76, '='));
  // 255 / 3 = 85 whole copies fill the limit exactly; below, 255 / 2 = 127 copies stop at 254.
  EXPECT_EQ(RepeatText("abc", 100).size(), 255u);
  EXPECT_EQ(RepeatText("ab", 200).size(), 254u);
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(RepeatText("", 9), "");
}

TEST(UpperTextTest, FoldsAsciiOnly) {
  // '{' is the byte after 'z', so it guards the upper end of the folded range.
  EXPECT_EQ(UpperText("abz{\x81\xe4"), "ABZ{\x81\xe4");
  EXPECT_EQ(UpperText(std::string(300, 'q')), std::string(255, 'Q'));
  // The whole form is not cut: a host path may be longer than 255 characters.
  EXPECT_EQ(UpCased("`az{@AZ\x81\xe4" + std::string(300, 'q')), "`AZ{@AZ\x81\xe4" + std::string(300, 'Q'));
  EXPECT_EQ(RightAligned("12", 5), "   12");
  EXPECT_EQ(RightAligned("123456", 5), "123456");
}

}  // namespace
}  // namespace cw
