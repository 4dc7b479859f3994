#include "support/fat_terms.h"

#include "support/short_string.h"

namespace cw {
namespace {

/// '*' and '?' over the whole name, ASCII letter case ignored.
bool GlobMatch(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == '?' || UpCase(p[pi]) == UpCase(n[ni]))) {
      ++pi;
      ++ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

FileDateTime UnpackFileTime(std::uint32_t packed) {
  auto d = static_cast<std::uint16_t>(packed >> 16);
  auto t = static_cast<std::uint16_t>(packed & 0xFFFF);
  FileDateTime r;
  r.year = static_cast<std::uint16_t>((d >> 9) + 1980);
  r.month = static_cast<std::uint16_t>((d >> 5) & 0x0F);
  r.day = static_cast<std::uint16_t>(d & 0x1F);
  r.hour = static_cast<std::uint16_t>(t >> 11);
  r.minute = static_cast<std::uint16_t>((t >> 5) & 0x3F);
  r.second = static_cast<std::uint16_t>((t & 0x1F) * 2);
  return r;
}

std::uint32_t PackFileTime(const FileDateTime& t) {
  FileDateTime c = t;
  if (c.year < 1980) c = {1980, 1, 1, 0, 0, 0};
  if (c.year > 2107) c = {2107, 12, 31, 23, 59, 58};
  std::uint32_t date = (static_cast<std::uint32_t>(c.year - 1980) << 9) | ((c.month & 0x0Fu) << 5) | (c.day & 0x1Fu);
  std::uint32_t time = ((c.hour & 0x1Fu) << 11) | ((c.minute & 0x3Fu) << 5) | ((c.second / 2u) & 0x1Fu);
  return (date << 16) | time;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "." || pattern == "..") return name == pattern;
  if (GlobMatch(pattern, name)) return true;
  // DOS: an extension of "*" may be absent ('*.*' and 'README.*' match 'README', but
  // 'READ.*' does not: the name before it must match whole), and a
  // pattern ending in a bare "." matches names without an extension ('*.' => 'README').
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.size() >= 2 && pattern.back() == '.' && name.find('.') == std::string_view::npos)
    return GlobMatch(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

}  // namespace cw
