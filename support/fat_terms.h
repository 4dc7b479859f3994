// The terms of a FAT directory entry that every level shares: the attribute bits, the
// packed date and time, and the DOS wildcard match of a name. Pure text and numbers, so
// that the host layer below the find operations can use them as well as the programs.
#pragma once

#include <cstdint>
#include <string_view>

namespace cw {

/// FAT attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
/// The mask of `NameExists` and `FileExists`: everything but volume labels.
inline constexpr std::uint16_t kAttrAnyEntry = 55;

struct FileDateTime {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

/// Packed FAT date and time => its parts (seconds in steps of two).
FileDateTime UnpackFileTime(std::uint32_t packed);
/// Parts => packed FAT date and time; odd seconds round down, years before 1980 give
/// 1 January 1980 00:00:00 and years after 2107 give 31 December 2107 23:59:58.
std::uint32_t PackFileTime(const FileDateTime& t);

/// True when `name` matches the DOS wildcard pattern: "*" any run, "?" one character,
/// ASCII case ignored; a trailing ".*" may match no extension ("*.*" matches all) and a
/// trailing "." matches names without one.
bool WildcardMatch(std::string_view pattern, std::string_view name);
/// True when `name` holds "*" or "?", which a find takes as a pattern. One pass: it runs
/// for every name of every list.
inline bool HasWildcard(std::string_view name) {
  for (char c : name) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

}  // namespace cw
