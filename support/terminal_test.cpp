// The cursor sequences as a table.
#include "support/terminal.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(MoveSequenceTest, Table) {
  struct Case { int n; char positive, negative; const char* bytes; };
  const Case cases[] = {
      {0, 'C', 'D', ""},
      {14, 'C', 'D', "\x1b[14C"},
      {-3, 'C', 'D', "\x1b[3D"},
      {2, 'A', 'B', "\x1b[2A"},
      {-1, 'A', 'B', "\x1b[1B"},
      {99, 'C', 'D', "\x1b[99C"},
      {100, 'C', 'D', "\x1b[100"},   // cut to 5: three digits leave no room for the letter
      {120, 'C', 'D', "\x1b[120"},
      {-56, 'C', 'D', "\x1b[56D"},   // 200 as a signed 8-bit value
      {-128, 'C', 'D', "\x1b[128"},  // the count from the low 8 bits
      {127, 'A', 'B', "\x1b[127"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MoveSequence(static_cast<std::int8_t>(c.n), c.positive, c.negative).str(), c.bytes) << c.n;
}

// The code page 437 table, by rows of the PC's character chart: ASCII and control bytes
// (line ends, escape sequences) pass as they are.
TEST(Cp437ToUtf8Test, Table) {
  struct Case { const char* bytes; const char* shown; };
  const Case cases[] = {
      {"Area 1\r\n\x1b[K", "Area 1\r\n\x1b[K"},
      {"\x80\x81\x82\x8E\x9A\x9B\x9C\x9E\x9F", "\u00c7\u00fc\u00e9\u00c4\u00dc\u00a2\u00a3\u20a7\u0192"},
      {"\xA0\xA4\xA8\xA9\xAB\xAE\xAF", "\u00e1\u00f1\u00bf\u2310\u00bd\u00ab\u00bb"},
      {"\xB0\xB1\xB2\xB3\xBA\xBB\xBC\xBF", "\u2591\u2592\u2593\u2502\u2551\u2557\u255d\u2510"},
      {"\xC0\xC4\xC5\xC9\xCD\xD3\xD6\xD9\xDA", "\u2514\u2500\u253c\u2554\u2550\u2559\u2553\u2518\u250c"},
      {"\xDB\xDC\xDD\xDE\xDF", "\u2588\u2584\u258c\u2590\u2580"},
      {"\xE0\xE1\xE3\xE6\xEC\xF0\xF1\xF8\xFD\xFE\xFF",
       "\u03b1\u00df\u03c0\u00b5\u221e\u2261\u00b1\u00b0\u00b2\u25a0\u00a0"},
  };
  for (const auto& c : cases) {
    std::string shown;
    Cp437ToUtf8(c.bytes, shown);
    EXPECT_EQ(shown, c.shown) << c.bytes;
  }
}

}  // namespace
}  // namespace cw
