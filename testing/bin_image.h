// CD images in the raw form of a BIN/CUE pair, for the image tests.
#pragma once

#include <cstddef>
#include <string>

namespace cwtest {

/// The sectors of an ISO image as MODE1/2352 frames: sync, header (the sector's address
/// in BCD, 150 frames in, mode 1), the 2048 bytes, and EDC/ECC left zero (the reader
/// does not check them).
inline std::string AsBin(const std::string& iso) {
  std::string bin;
  for (std::size_t i = 0; i < iso.size() / 2048; ++i) {
    std::size_t a = i + 150;
    auto bcd = [](std::size_t x) { return static_cast<char>((x / 10) * 16 + x % 10); };
    bin += '\0' + std::string(10, '\xff') + '\0';
    bin += {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75), '\1'};
    bin += iso.substr(i * 2048, 2048) + std::string(288, '\0');
  }
  return bin;
}

}  // namespace cwtest
