// The terminal's escape sequences as PC scan codes: pure tables, no terminal here.
#pragma once

#include <cstdint>

namespace cw::host {

/// The scan code of a cursor or keypad key's final letter (ESC [ A, ESC O A,
/// ESC [ 1;5A ...); 0 if none.   'A' => 72 (Up);  'P' => 59 (F1)
std::uint8_t ScanOfLetter(int c);
/// The scan code of ESC [ n ~ (xterm, VT220, rxvt); 0 if unknown.   3 => 83 (Del)
std::uint8_t ScanOfNumber(int n);

}  // namespace cw::host
