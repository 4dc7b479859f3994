// The console's display of text from a CD, as a table; no terminal.
#include "support/console_text.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

// Each row runs with the flag off and on, as only the bytes 0x80 to 0x9F may differ between the
// two. ESC is 27, and 27 + 64 = 91 is '['.
TEST(ShownTextTest, ControlBytesAsCaretsAndC1BytesAsQuestionMarks) {
  struct Case { std::string text, shown, shownC1; };
  // The row starting with a 0 byte states its length, or the string would end up empty. "\x9b"
  // "2J" is split because a hex escape takes in every hex digit after it and would read 9b2.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"A\x1b[8mB", "A^[[8mB", "A^[[8mB"},
      {"\x1b]0;XY\x07", "^[]0;XY^G", "^[]0;XY^G"},
      {std::string("\0\r\n\x7f", 4), "^@^M^J^?", "^@^M^J^?"},
      {"\x9b" "2J", "\x9b" "2J", "?2J"},
      {"\x80\x9f\xa0\xff\x82t", "\x80\x9f\xa0\xff\x82t", "??\xa0\xff?t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.text, false), c.shown) << c.text;
    EXPECT_EQ(ShownText(c.text, true), c.shownC1) << c.text;
  }
}

// A lone 0xC2 at the end has no next byte to look at and stays. In 0xC2 0x1B the second byte is no
// C1 control, so it gets its own turn and becomes "^[".
TEST(ShownTextTest, Utf8EncodedC1ControlsAsQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xc2\x9b" "2J", "?2J"},
      {"a\xc2\x80\xc2\x9f" "b", "a??b"},
      {"\xc2\xa2 \xc3\xa9", "\xc2\xa2 \xc3\xa9"},  // characters, not controls
      {"\xc2", "\xc2"},
      {"\xc2\x1b", "\xc2^["},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ShownText(text, false, true), shown) << text;
}

}  // namespace
}  // namespace cw
