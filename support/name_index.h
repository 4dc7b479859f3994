// The name index: the names of one directory, for lookups that ignore ASCII letter
// case. Pure text: the host layer lists the directory and keeps the index current on
// the program's own creates, deletes and renames.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
  std::optional<std::string> LookUp(std::string_view component) const;
  /// True when the exact name is listed.
  bool Contains(std::string_view name) const;
  /// Adds a name (nothing when it is there already).
  void Insert(std::string_view name);
  /// Removes a name (nothing when it is not there).
  void Remove(std::string_view name);
  /// Every name in byte order.
  std::vector<std::string> Names() const;
  std::size_t Size() const { return names_.size(); }

 private:
  // Orders names by their key and then by their bytes, so that the first of several
  // spellings of a key is the one in byte order. The key is compared in place, not kept:
  // an output directory of tens of thousands of names holds each name once.
  struct ByKey {
    using is_transparent = void;
    struct Key {
      std::string_view key;  // a key alone, below or above every name of other keys
    };
    bool operator()(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, Key b) const;
    bool operator()(Key a, std::string_view b) const;
  };
  // A tree, not a sorted array: the program enters each file it makes and each rename,
  // and an array would move half of a large directory's names for every one.
  std::set<std::string, ByKey> names_;
};

}  // namespace cw
