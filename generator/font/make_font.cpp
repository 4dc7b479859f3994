// Build tool: turns the drawn font (normal88.txt) into the 2048-byte Normal.88.
//
//   make_font <normal88.txt> <Normal.88>
//
// A glyph is a line "char XX ..." (XX the code in hex) and then 8 rows of 8 cells,
// '#' lit and '.' unlit, top row first; bit 7 of a row byte is the leftmost cell.
// Codes not drawn stay blank (all zero). Any malformed line stops the build.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_font <normal88.txt> <Normal.88>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return Fail(argv[1], 0, "cannot be read");
  std::array<std::uint8_t, 2048> font{};
  std::array<bool, 256> drawn{};
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text.rfind("char ", 0) != 0 || text.size() < 7) return Fail(argv[1], lineNo, "expected 'char XX'");
    unsigned code = 0;
    try {
      code = static_cast<unsigned>(std::stoul(text.substr(5, 2), nullptr, 16));
    } catch (...) {
      return Fail(argv[1], lineNo, "bad character code");
    }
    if (code > 255) return Fail(argv[1], lineNo, "character code above FF");
    if (drawn[code]) return Fail(argv[1], lineNo, "character drawn twice");
    drawn[code] = true;
    for (int row = 0; row < 8; ++row) {
      ++lineNo;
      if (!std::getline(in, text)) return Fail(argv[1], lineNo, "glyph ends early");
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.size() != 8) return Fail(argv[1], lineNo, "a row has 8 cells");
      std::uint8_t bits = 0;
      for (int col = 0; col < 8; ++col) {
        if (text[col] == '#')
          bits = static_cast<std::uint8_t>(bits | (0x80 >> col));
        else if (text[col] != '.')
          return Fail(argv[1], lineNo, "cells are '#' or '.'");
      }
      font[code * 8 + row] = bits;
    }
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  if (!out) return Fail(argv[2], 0, "cannot be written");
  return 0;
}
