// The name index: the names of one directory, for lookups that ignore ASCII letter
// case. Pure text: the host layer lists the directory and keeps the index current on
// the program's own creates, deletes and renames.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cw {

/// The key a name is looked up by: ASCII letters upper-cased, and a trailing ISO 9660
/// version suffix (";" and digits) dropped, so that a tree extracted or mounted with
/// version numbers matches its lists.
///   'files.bbs;1' => 'FILES.BBS';  'a;b' => 'A;B';  'x;' => 'X;'
std::string NameKey(std::string_view name);

class NameIndex {
 public:
  NameIndex() = default;
  explicit NameIndex(std::vector<std::string> names);

  /// The name on disk for `component`: the exact name, else the first in byte order of
  /// those with its key.   {'Files.BBS', 'files.bbs'} + 'FILES.BBS' => 'Files.BBS'
  /// A version suffix is dropped from names on disk only: 'readme' finds 'README;1',
  /// but 'os2;1' finds 'OS2;1' and never 'OS2'.
  std::optional<std::string> LookUp(std::string_view component) const;
  /// True when the exact name is listed.
  bool Contains(std::string_view name) const;
  /// Adds a name (nothing when it is there already).
  void Insert(std::string_view name);
  /// Removes a name (nothing when it is not there).
  void Remove(std::string_view name);
  /// Every name in byte order.
  std::vector<std::string> Names() const;
  std::size_t Size() const { return entries_.size(); }

 private:
  // (key, name), ordered by key and then by the name's bytes: the first of several
  // spellings of a key is the one in byte order.
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace cw
