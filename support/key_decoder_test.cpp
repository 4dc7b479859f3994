// Escape-sequence keys to PC scan codes, as tables.
#include "support/key_decoder.h"

#include <gtest/gtest.h>

namespace cw::host {
namespace {

TEST(KeyDecoderTest, Letters) {
  // The match is exact, so 'a' gives 0 though 'A' gives 72; -1 equals no key and ends in the same
  // 0.
  const std::pair<int, int> cases[] = {{'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
                                       {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'E', 0},  {'a', 0},
                                       {'~', 0},  {-1, 0}};
  // The letter is held as an int, so a failure prints its code, 65 for 'A'.
  for (const auto& [letter, scan] : cases) EXPECT_EQ(ScanOfLetter(letter), scan) << letter;
}

TEST(KeyDecoderTest, Numbers) {
  // 16 and 22 are gaps between the table's keys. 133 needs the unsigned result: a signed byte
  // would compare as -123.
  const std::pair<int, int> cases[] = {{1, 71},  {2, 82},  {3, 83},  {4, 79},   {5, 73},   {6, 81},  {7, 71},
                                       {8, 79},  {11, 59}, {15, 63}, {17, 64},  {21, 68},  {23, 133}, {24, 134},
                                       {16, 0},  {22, 0},  {0, 0},   {-1, 0},   {1000, 0}};
  for (const auto& [number, scan] : cases) EXPECT_EQ(ScanOfNumber(number), scan) << number;
}

}  // namespace
}  // namespace cw::host
