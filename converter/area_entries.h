// The areas to be listed, held between reading the control file and writing the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// One area's four texts as views (into the area list, or into any text that outlives
/// the view).
struct AreaView {
  std::string_view tag;
  std::string_view accessLevel;
  std::string_view accessKeys;
  std::string_view description;
  // What the area list knows from storing the texts: false when none of the four holds
  // a "%" (or a "["). True means "not known": look.
  bool mayHoldPercent = true;
  bool mayHoldBracket = true;
};

/// One area that owns its texts. The texts are zero-terminated copies of what was read,
/// so a text holding a NUL byte keeps only what stands before it.
struct AreaEntry {
  std::string tag;
  std::string accessLevel;
  std::string accessKeys;
  std::string description;

  operator AreaView() const { return AreaView{tag, accessLevel, accessKeys, description}; }
};

/// An entry from the four texts of an area as read (each cut at its first NUL byte).
AreaEntry MakeAreaEntry(std::string_view tag, std::string_view accessLevel, std::string_view accessKeys,
                        std::string_view description);

/// The list of entries: in reading order, or sorted by tag or description.
///
/// The texts of the entries stand one after another in large blocks of characters, each
/// entry holding where its four texts begin and how long they are: 16380 areas are a
/// few blocks of memory, not 65520 heap strings. A block is never moved, so the views
/// given stay valid until the list is cleared. A sorted list is ordered once, when it is
/// first read out, by one sort of (folded key, position) pairs.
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

  /// Adds an entry (its texts copied, each cut at its first NUL byte and at 255
  /// characters): appended, or at its sorted place (before entries of an equal key).
  /// Gives false, leaving the entry out, when the list is full.
  bool Insert(const AreaView& area);

  std::size_t Count() const { return stored_.size(); }
  /// Room for entries before the list grows next (40, 80, ...).
  std::size_t Room() const { return room_; }
  /// Entry `i` in the list's order; its views stay valid until the list changes.
  AreaView At(std::size_t i) const;
  /// Every character of entry `i`'s four texts, which stand together in that order.
  std::string_view TextsOf(std::size_t i) const;

  /// Forgets every entry and goes back to the unsorted start (room for 40).
  void Clear();

 private:
  struct Stored {
    const char* texts;         // the tag; the other three follow it
    std::uint8_t length[4];    // tag, level, keys, description
    bool percent;              // one of the texts holds a "%"
    bool bracket;              // one of the texts holds a "["
  };
  static constexpr std::size_t kBlockSize = 256 * 1024;  // holds the texts of one area many times
  AreaView ViewOf(const Stored& stored) const;
  const Stored& StoredAt(std::size_t i) const;  // entry `i` in the list's order
  void Order() const;

  bool sorted_ = false;
  bool byDescription_ = false;
  std::size_t room_ = kInitialRoom;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = kBlockSize;  // in the last block
  std::vector<Stored> stored_;
  // Sorted: the positions of the stored entries in the list's order, made when the list
  // is first read out after an insertion.
  mutable std::vector<std::uint16_t> order_;
  mutable bool orderStale_ = false;
};

/// The console report for an entry left out of a full list (without its line end):
/// "Option Collection Error: Collection Overflow info:16380".
std::string OverflowReport();

}  // namespace quillon
