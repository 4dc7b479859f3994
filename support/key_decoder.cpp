#include "support/key_decoder.h"

#include <iterator>

namespace cw::host {
namespace {

struct KeyCode {
  int key;
  std::uint8_t scan;
};

constexpr KeyCode kLetters[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75},  // Up, Down, Right, Left
    {'H', 71}, {'F', 79},                        // Home, End
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62},  // F1 .. F4 (VT100 keypad PF keys)
};

constexpr KeyCode kNumbers[] = {
    {1, 71},  {7, 71},  {2, 82},  {3, 83},  {4, 79},  {8, 79},  // Home, Ins, Del, End
    {5, 73},  {6, 81},                                          // PgUp, PgDn
    {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63},           // F1 .. F5
    {17, 64}, {18, 65}, {19, 66}, {20, 67}, {21, 68},           // F6 .. F10
    {23, 133}, {24, 134},  // F11 and F12 as the PC's enhanced keyboard gives them
};

template <std::size_t N>
std::uint8_t Look(const KeyCode (&table)[N], int key) {
  for (const KeyCode& k : table)
    if (k.key == key) return k.scan;
  return 0;
}

}  // namespace

std::uint8_t ScanOfLetter(int c) { return Look(kLetters, c); }

std::uint8_t ScanOfNumber(int n) { return Look(kNumbers, n); }

}  // namespace cw::host
