#include "converter/area_entries.h"

#include "support/short_string.h"
#include "support/sz_string.h"

namespace quillon {
namespace {

static_assert(AreaEntries::kMaxEntries <= 65535, "the order is kept in 16-bit indices");

std::string UpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The folded first 8 bytes of a key, most significant first, zero after its end (the
// terminator), so that the numbers order as SzCompareNoCase orders those bytes.
std::uint64_t FoldedPrefix(const std::string& key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned char c = i < key.size() ? static_cast<unsigned char>(cw::UpCase(key[i])) : 0;
    prefix = (prefix << 8) | c;
  }
  return prefix;
}

}  // namespace

AreaEntry MakeAreaEntry(std::string_view tag, std::string_view accessLevel, std::string_view accessKeys,
                        std::string_view description) {
  return AreaEntry{UpToNul(tag), UpToNul(accessLevel), UpToNul(accessKeys), UpToNul(description)};
}

void AreaEntries::SetOrder(bool sorted, bool byDescription) {
  sorted_ = sorted;
  byDescription_ = byDescription;
}

const std::string& AreaEntries::KeyOf(const AreaEntry& entry) const {
  return byDescription_ ? entry.description : entry.tag;
}

bool AreaEntries::Insert(AreaEntry entry) {
  if (order_.size() >= kMaxEntries) return false;
  if (order_.size() >= room_) room_ += kGrowth;
  std::size_t position = order_.size();
  const std::uint64_t prefix = FoldedPrefix(KeyOf(entry));
  if (sorted_) {
    // Binary search for the first entry whose key is not below the new one, so among
    // equal keys (ASCII case ignored) the entry read later stands first.
    const char* key = KeyOf(entry).c_str();
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(order_.size()) - 1;
    while (low <= high) {
      const std::ptrdiff_t mid = (low + high) / 2;
      const std::uint16_t at = order_[static_cast<std::size_t>(mid)];
      const bool below = keyPrefix_[at] != prefix
                             ? keyPrefix_[at] < prefix
                             : cw::SzCompareNoCase(KeyOf(entries_[at]).c_str(), key) < 0;
      if (below) {
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    position = static_cast<std::size_t>(low);
  }
  entries_.push_back(std::move(entry));
  keyPrefix_.push_back(prefix);
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position),
                static_cast<std::uint16_t>(entries_.size() - 1));
  return true;
}

void AreaEntries::Clear() {
  entries_.clear();
  order_.clear();
  keyPrefix_.clear();
  room_ = kInitialRoom;
  sorted_ = false;
  byDescription_ = false;
}

std::string OverflowReport() {
  return "Option Collection Error: Collection Overflow info:" + cw::NumberText(static_cast<long long>(AreaEntries::kMaxEntries));
}

}  // namespace quillon
