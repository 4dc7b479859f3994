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

}  // namespace
}  // namespace cw
