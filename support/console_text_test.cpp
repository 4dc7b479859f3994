// The console's display of text from a CD, as a table; no terminal.
#include "support/console_text.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(ShownTextTest, ControlBytesAsCaretsAndC1BytesAsQuestionMarks) {
  struct Case { std::string text, shown, shownC1; };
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

}  // namespace
}  // namespace cw
