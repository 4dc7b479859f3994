#include "support/short_string.h"

#include <algorithm>
#include <cstdlib>

namespace cw {

ShortString PadText(std::string_view s, std::string_view fill, int width, std::uint8_t mode) {
  const bool cut = width > 0;
  // Callers may pass a field width typed by the user; a line never holds more than 255
  // characters, so any larger width acts as 255.
  const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(std::abs(width)), kShortMax);
  if (s.size() >= w) return cut ? ShortString(s.substr(0, w)) : ShortString(s);
  std::size_t n = w - s.size();
  // Centring puts N div 2 + 1 fill characters before the text, not half of N: the
  // original's formula, which the area lists of existing systems already show.
  if (mode == kCentre) n = n / 2 + 1;
  auto fillOf = [&](std::size_t count) {
    std::string out;
    if (fill.empty()) return out;  // nothing to pad with: the text stays as it is
    while (out.size() < count) out.append(fill);
    out.resize(count);
    return out;
  };
  std::string before = (mode & kFillBefore) ? fillOf(n) : std::string();
  std::string after = (mode & kFillAfter) ? fillOf(n) : std::string();
  std::string all = before;
  all.append(s);
  all.append(after);
  if (all.size() > w) all.resize(w);
  return ShortString(all);
}

ShortString TrimChars(std::string_view s, std::string_view chars, std::uint8_t mode) {
  if (mode & kTrimStart) {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  }
  if (mode & kTrimEnd) {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  }
  return ShortString(s);
}

ShortString RepeatText(std::string_view s, std::uint8_t count) {
  if (s.empty() || count == 0) return {};
  std::size_t copies = count;
  if (s.size() * copies > kShortMax) copies = kShortMax / s.size();
  std::string out;
  out.reserve(s.size() * copies);
  for (std::size_t i = 0; i < copies; ++i) out.append(s);
  return ShortString(out);
}

std::string UpCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpCase(c);
  return out;
}

ShortString UpperText(std::string_view s) { return ShortString(UpCased(s.substr(0, kShortMax))); }

std::string NumberText(long long n) { return std::to_string(n); }

std::string RightAligned(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

}  // namespace cw
