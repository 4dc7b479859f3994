/*
 * FatEntry joins the rules: FatAttributes gives the bits, and FatPackedTime gives the date unless
 * the record brings its own. FindAdmits then judges such an attribute byte against a search mask.
 * Nothing is kept between calls.
 */
#include "support/fat_rules.h"

#include <algorithm>

#include "support/fat_terms.h"

namespace cw::host {

std::uint8_t FatAttributes(const FileStatus& status, std::string_view name) {
  std::uint8_t a = 0;
  if (status.kind == FileStatus::Kind::kDirectory) a |= kAttrDirectory;
  else if (status.kind == FileStatus::Kind::kRegular) a |= kAttrArchive;
  else a |= kAttrSystem;
  if (!status.writable) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  if (status.hidden) a |= kAttrHidden;
  return a;
}

std::uint32_t FatPackedTime(const LocalTime& when) {
  if (!when.valid) return PackFileTime({1980, 1, 1, 0, 0, 0});
  // Narrowed unclamped, year 67531 would wrap to 1995 and look real; held at 9999, it packs as the
  // end of 2107.
  FileDateTime d;
  // The year may be far outside 16 bits for absurd times; clamped before narrowing.
  d.year = static_cast<std::uint16_t>(std::clamp(when.year, 0LL, 9999LL));
  d.month = static_cast<std::uint16_t>(when.month);
  d.day = static_cast<std::uint16_t>(when.day);
  d.hour = static_cast<std::uint16_t>(when.hour);
  d.minute = static_cast<std::uint16_t>(when.minute);
  d.second = static_cast<std::uint16_t>(std::min(when.second, 59));  // a leap second
  return PackFileTime(d);
}

DirEntry FatEntry(const FileStatus& status, std::string name) {
  DirEntry e;
  // The name is read here, before the move below gives it away.
  e.attribute = FatAttributes(status, name);
  e.packedTime = status.packedTime ? *status.packedTime : FatPackedTime(LocalTimeOf(status.modifiedSeconds));
  if (status.kind == FileStatus::Kind::kRegular)
    e.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(status.size, 4294967295ULL));
  e.name = std::move(name);
  return e;
}

// Read-only and archive bits never block an entry: 0x22 asked with 0x02 leaves 0 and passes, but
// asked with 0x21 leaves 0x02 and fails.
bool FindAdmits(std::uint8_t attribute, std::uint16_t asked) {
  constexpr std::uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
  return (attribute & kSpecial & ~asked) == 0;
}

}  // namespace cw::host
