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

  std::size_t Count() const { return order_.size(); }
  /// Room for entries before the list grows next (40, 80, ...).
  std::size_t Room() const { return room_; }
  /// Entry `i` in the list's order.
  const AreaEntry& At(std::size_t i) const { return entries_[order_[i]]; }

  /// Forgets every entry and goes back to the unsorted start (room for 40).
  void Clear();

 private:
  const std::string& KeyOf(const AreaEntry& entry) const;

  bool sorted_ = false;
  bool byDescription_ = false;
  std::size_t room_ = kInitialRoom;
  // Entries stay where they were stored; the order is a list of 16-bit indices, so
  // that inserting in the middle moves two bytes per later entry, not a whole entry.
  std::vector<AreaEntry> entries_;
  std::vector<std::uint16_t> order_;
  // Per stored entry, the first 8 bytes of its key folded to upper case, packed so that
  // comparing two numbers compares those bytes: the binary search decides most steps
  // on these without reaching into the entries' texts.
  std::vector<std::uint64_t> keyPrefix_;
};

/// The console report for an entry left out of a full list (without its line end):
/// "Option Collection Error: Collection Overflow info:16380".
std::string OverflowReport();

}  // namespace quillon
