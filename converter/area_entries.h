// The areas to be listed, held between reading the control file and writing the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/short_string.h"

namespace quillon {

/// One listed area. The texts are zero-terminated copies of what was read, so a text
/// holding a NUL byte keeps only what stands before it.
struct AreaEntry {
  std::string tag;
  std::string accessLevel;
  std::string accessKeys;
  std::string description;
};

/// An entry from the four texts of an area as read (each cut at its first NUL byte).
AreaEntry MakeAreaEntry(std::string_view tag, std::string_view accessLevel, std::string_view accessKeys,
                        std::string_view description);

/// The list of entries: in reading order, or sorted by tag or description.
class AreaEntries {
 public:
  static constexpr std::size_t kInitialRoom = 40;
  static constexpr std::size_t kGrowth = 40;
  /// The list's limit: as many entries as 4-byte pointers fit one 64 KB segment.
  static constexpr std::size_t kMaxEntries = 16380;

  AreaEntries() = default;

  /// Sets the order; called before the first entry is inserted.
  void SetOrder(bool sorted, bool byDescription);
  bool Sorted() const { return sorted_; }

  /// Adds an entry: appended, or at its sorted place (before entries of an equal key).
  /// Gives false, leaving the entry out, when the list is full.
  bool Insert(AreaEntry entry);

  std::size_t Count() const { return entries_.size(); }
  /// Room for entries before the list grows next (40, 80, ...).
  std::size_t Room() const { return room_; }
  /// Entry `i` in the list's order.
  const AreaEntry& At(std::size_t i) const;

  /// Forgets every entry and goes back to the unsorted start (room for 40).
  void Clear();

 private:
  const std::string& KeyOf(const AreaEntry& entry) const;
  // True when the key of stored entry `a` sorts below the key of stored entry `b`.
  bool KeyBelow(std::uint16_t a, std::uint16_t b) const;
  void InsertSorted(std::uint16_t index);

  bool sorted_ = false;
  bool byDescription_ = false;
  std::size_t room_ = kInitialRoom;
  // Entries stay where they were stored; the order is kept as 16-bit indices.
  std::vector<AreaEntry> entries_;
  // Per stored entry, the first 8 bytes of its key folded to upper case, packed so that
  // comparing two numbers compares those bytes: the search decides most steps on these
  // without reaching into the entries' texts.
  std::vector<std::uint64_t> keyPrefix_;
  // Unsorted: the order itself. Sorted: the order is held in runs of at most
  // kRunMax indices, so that an insertion moves the rest of one run and not of the
  // whole list; `order_` is rebuilt from the runs when the entries are read out.
  static constexpr std::size_t kRunMax = 256;
  std::vector<std::vector<std::uint16_t>> runs_;
  mutable std::vector<std::uint16_t> order_;
  mutable bool orderStale_ = false;
};

/// The console report for an entry left out of a full list (without its line end):
/// "Option Collection Error: Collection Overflow info:16380".
std::string OverflowReport();

}  // namespace quillon
