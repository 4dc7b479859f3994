// The directory scanner: the entries matching a pattern, sorted by `SortKey`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/paths.h"

namespace cw {

/// The sort key of a name: spaces before the first "." (or at the end) up to 12 characters.
///   'A.TXT' => 'A       .TXT';  'README' => 'README      '
std::string SortKey(std::string_view name);

class DirectoryScanner {
 public:
  /// Scans at once: plain files always, hidden/system/directories only when asked.
  /// Order: directories first when `dirsFirst`, then the byte order of `SortKey`;
  /// of entries that compare equal only the first found is kept.
  DirectoryScanner(std::string_view pattern, std::uint16_t attributes, bool dirsFirst);

  int Count() const { return static_cast<int>(entries_.size()); }
  /// The entry's name, or null for an index outside 0 .. Count() - 1.
  const char* EntryName(int index) const;
  /// False outside 0 .. Count() - 1; else true when neither directory nor volume label.
  bool IsPlainFile(int index) const;
  const SearchRecord* Entry(int index) const;
  const std::string& Directory() const { return directory_; }
  const std::string& Mask() const { return mask_; }

 private:
  std::vector<SearchRecord> entries_;
  std::string directory_;
  std::string mask_;
  bool dirsFirst_ = false;
};

}  // namespace cw
