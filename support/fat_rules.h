// The FAT rules of the find operations, made from a neutral record of what the host
// said about a file: attributes, the search rule and packed dates. No system call here;
// each drive fills the record from its own kind of stat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/host.h"

namespace cw::host {

/// What a drive knows of one entry.
struct FileStatus {
  enum class Kind { kRegular, kDirectory, kOther } kind = Kind::kRegular;  // kOther: FIFO, device, socket
  bool writable = true;         // someone may write it (any write bit)
  std::uint64_t size = 0;
  long long modifiedSeconds = 0;  // the modification time, seconds since 1970 (UTC)
  bool hidden = false;          // the drive itself records the entry as hidden
  // A drive that records local times packed as on FAT (a CD image) gives that instead;
  // it is used as it is.
  std::optional<std::uint32_t> packedTime;
};

/// The FAT attribute bits: directory or archive (system for anything else, so that a
/// plain-file search never opens a FIFO or a device), read-only without write bits,
/// hidden for a name beginning with "." (but "." and "..") or one the drive hides.
std::uint8_t FatAttributes(const FileStatus& status, std::string_view name);
/// The packed FAT date and time of a local time; 1 January 1980 when it is not valid.
std::uint32_t FatPackedTime(const LocalTime& when);
/// The directory entry of `name`: its attributes, packed local time, and size held at
/// 4294967295 (0 for anything but a regular file).
DirEntry FatEntry(const FileStatus& status, std::string name);
/// The FAT search rule: hidden, system and directory entries only when asked for.
bool FindAdmits(std::uint8_t attribute, std::uint16_t asked);

}  // namespace cw::host
