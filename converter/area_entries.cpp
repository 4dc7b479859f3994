#include "converter/area_entries.h"

#include "support/short_string.h"
#include "support/sz_string.h"

namespace quillon {
namespace {

static_assert(AreaEntries::kMaxEntries <= 65535, "the order is kept in 16-bit indices");

std::string UpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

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
  if (sorted_) {
    // Binary search for the first entry whose key is not below the new one, so among
    // equal keys (ASCII case ignored) the entry read later stands first.
    const char* key = KeyOf(entry).c_str();
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(order_.size()) - 1;
    while (low <= high) {
      const std::ptrdiff_t mid = (low + high) / 2;
      if (cw::SzCompareNoCase(KeyOf(entries_[order_[static_cast<std::size_t>(mid)]]).c_str(), key) < 0) {
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    position = static_cast<std::size_t>(low);
  }
  entries_.push_back(std::move(entry));
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position),
                static_cast<std::uint16_t>(entries_.size() - 1));
  return true;
}

void AreaEntries::Clear() {
  entries_.clear();
  order_.clear();
  room_ = kInitialRoom;
  sorted_ = false;
  byDescription_ = false;
}

std::string OverflowReport() {
  return "Option Collection Error: Collection Overflow info:" + cw::NumberText(static_cast<long long>(AreaEntries::kMaxEntries));
}

}  // namespace quillon
