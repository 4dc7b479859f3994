#include "generator/banner.h"

#include "support/paths.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// The font file is read as whole 128-byte records, the way the DOS original opened it;
// a short file keeps only its whole records, and a character beyond them is blank.
constexpr std::size_t kFontRecord = 128;

// One output cell shows two pixel rows of a column: code page 437 half blocks.
char CellCharacter(bool upper, bool lower) {
  if (upper && lower) return '\xDB';
  if (upper) return '\xDF';
  if (lower) return '\xDC';
  return ' ';
}

}  // namespace

int LoadBannerFont() {
  BannerFont& font = Font();
  if (font.loaded) return 0;
  std::vector<std::uint8_t> bytes;
  if (int code = TryReadWholeFile(BannerFontPath(), bytes)) return code;
  bytes.resize(bytes.size() / kFontRecord * kFontRecord);
  font.bytes = std::move(bytes);
  font.loaded = true;
  return 0;
}

BannerFont& Font() {
  static BannerFont font;
  return font;
}

std::array<std::string, 2> BannerFontDirectories() {
  std::string dir = ProgramDirectory().str();
  // Linux keeps only programs in bin/; the font is installed as data in share/.
  const char* share = dir.back() == '\\' ? "..\\share\\cordwain\\" : "../share/cordwain/";
  return {dir, dir + share};
}

std::string BannerFontPath() {
  std::array<std::string, 2> dirs = BannerFontDirectories();
  for (const std::string& dir : dirs)
    if (FileExists(dir + "Normal.88")) return dir + "Normal.88";
  return dirs[0] + "Normal.88";
}

void LoadBannerFontOrStop() {
  if (Font().loaded) return;
  std::array<std::string, 2> dirs = BannerFontDirectories();
  // Missing from both places: the line names both, for either is where it may be put.
  if (!FileExists(dirs[0] + "Normal.88") && !FileExists(dirs[1] + "Normal.88")) {
    RunErrorSaying("cannot read the font \"Normal.88\": it is neither in " + dirs[0] + " nor in " + dirs[1], 2);
  }
  // Found but not readable: the line names the file and why.
  NameInReports(BannerFontPath(), "the font \"Normal.88\"");
  if (int code = LoadBannerFont()) RunError(code);
}

void RenderBanner(std::string_view text, BannerLines& lines) {
  LoadBannerFontOrStop();
  const std::vector<std::uint8_t>& font = Font().bytes;
  for (unsigned char c : text) {
    for (std::size_t j = 0; j < 4; ++j) {
      std::size_t upperAt = 8u * c + 2 * j;
      std::uint8_t upper = upperAt < font.size() ? font[upperAt] : 0;
      std::uint8_t lower = upperAt + 1 < font.size() ? font[upperAt + 1] : 0;
      for (int bit = 7; bit >= 0; --bit) {
        if (lines[j].size() >= kBannerLineMax) break;
        lines[j] += CellCharacter((upper >> bit) & 1, (lower >> bit) & 1);
      }
    }
  }
}

void ReleaseBannerFont() {
  BannerFont& font = Font();
  if (!font.loaded) return;
  font.bytes.clear();
  font.bytes.shrink_to_fit();
  font.loaded = false;
}

}  // namespace cw::cordwain
