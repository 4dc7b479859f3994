// The name index: the names of one directory, for lookups that ignore ASCII letter
// case. Pure text: the host layer lists the directory and keeps the index current on
// the program's own creates, deletes and renames.
#pragma once

#include <cstddef>
#include <cstdint>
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
  std::size_t Size() const { return size_; }

 private:
  // Orders names by their key and then by their bytes, so that the first of several
  // spellings of a key is the one in byte order. The key is compared in place, not kept.
  struct ByKey {
    using is_transparent = void;
    struct Key {
      std::string_view text;  // a name cut to its key, any letter case; it sorts below or
                              // above every name of other keys
    };
    bool operator()(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, Key b) const;
    bool operator()(Key a, std::string_view b) const;
  };
  // What a search of the listing looks for: a name, or with `keyAlone` a key alone. The
  // length of its key is worked out once, not in each comparison.
  struct Probe {
    std::string_view text;
    std::size_t keyLength;
    bool keyAlone;
  };
  std::string_view Listed(std::size_t i) const {
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }
  std::size_t ListedCount() const { return gone_.size(); }
  /// The first listed name, gone or not, that does not sort before `probe`; ListedCount()
  /// when every one does.
  std::size_t FirstListed(const Probe& probe) const;
  std::size_t FindListed(std::string_view name) const;

  // The names as listed, sorted by ByKey once and searched in place: their bytes one
  // after another in that order, and where each begins (with one more start at the end,
  // where the last name ends). The index of a pinned directory (a CD's root of tens of
  // thousands of names) stays for the whole run, and as a vector of strings each name
  // would cost 32 bytes or more, twice over with its key; here it costs its bytes, four
  // more and two bits. The keys are not kept but made in each comparison; a bit for each
  // name says whether it ends in a version, so that a comparison need not scan trailing
  // digits for one. A name removed since is marked, not taken out, so that nothing moves.
  std::string bytes_;
  std::vector<std::uint32_t> starts_;
  std::vector<bool> versioned_;
  std::vector<bool> gone_;
  // The names entered since the listing, in a tree: a run enters each file it makes and
  // each rename, and a sorted array would move half of a large directory's names for
  // every one. It also takes the end of a listing too long for 32-bit offsets.
  std::set<std::string, ByKey> added_;
  std::size_t size_ = 0;
};

}  // namespace cw
