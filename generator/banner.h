// Block letters for the FILELIST.TXT boxes, drawn from the 8x8 font Normal.88.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::cordwain {

/// Widest a banner line may grow (a short string of 80).
inline constexpr std::size_t kBannerLineMax = 80;

/// The four text lines a banner is drawn into (two pixel rows per line).
using BannerLines = std::array<std::string, 4>;

/// The font file's bytes: 8 per character code, row 0 first, bit 7 the leftmost pixel.
struct BannerFont {
  std::vector<std::uint8_t> bytes;
  bool loaded = false;
};

/// The program-wide font; loaded by the first `RenderBanner`.
BannerFont& Font();

/// The places the font is looked for, in turn: the program's own directory (a build
/// tree, a copied binary), then ../share/cordwain/ beside it (an installed program).
///   '/usr/local/bin/' => '/usr/local/bin/', '/usr/local/bin/../share/cordwain/'
std::array<std::string, 2> BannerFontDirectories();

/// The font file's name: the first of those places that holds "Normal.88", else the first.
std::string BannerFontPath();

/// Reads the font file unless it is loaded already; gives the code of a failure (0 when
/// the font is loaded): 2 when the file is missing.
int LoadBannerFont();

/// Loads the font unless it is loaded already; stops the run with run-time error 2 after
/// a line naming both places looked in when it is in neither, or with the code of the
/// failure after a line naming the file when it cannot be read.
void LoadBannerFontOrStop();

/// Appends 8 half-block columns per character of `text` to each line, none beyond 80.
///   'CD007' => 40 more characters on each of the four lines
/// Loads the font on first use; a missing font stops the run (run-time error 2).
void RenderBanner(std::string_view text, BannerLines& lines);

/// Frees the font (the exit action of the generator); harmless when never loaded.
void ReleaseBannerFont();

}  // namespace cw::cordwain
