#include "converter/area_entries.h"

#include <algorithm>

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

bool AreaEntries::KeyBelow(std::uint16_t a, std::uint16_t b) const {
  if (keyPrefix_[a] != keyPrefix_[b]) return keyPrefix_[a] < keyPrefix_[b];
  return cw::SzCompareNoCase(KeyOf(entries_[a]).c_str(), KeyOf(entries_[b]).c_str()) < 0;
}

bool AreaEntries::Insert(AreaEntry entry) {
  if (entries_.size() >= kMaxEntries) return false;
  if (entries_.size() >= room_) room_ += kGrowth;
  keyPrefix_.push_back(FoldedPrefix(KeyOf(entry)));
  entries_.push_back(std::move(entry));
  const auto index = static_cast<std::uint16_t>(entries_.size() - 1);
  if (sorted_) {
    InsertSorted(index);
  } else {
    order_.push_back(index);
  }
  return true;
}

// The new entry goes to the first position whose key is not below its own (a binary
// search over the sorted list), so among equal keys (ASCII case ignored) the entry read
// later stands first and entries with an empty key come first. Searched in two steps,
// the first run whose last key is not below the new one, then inside that run, which
// finds the same position as one search over the whole list.
void AreaEntries::InsertSorted(std::uint16_t index) {
  orderStale_ = true;
  if (runs_.empty()) {
    runs_.push_back({index});
    return;
  }
  auto run = std::partition_point(runs_.begin(), runs_.end(),
                                  [&](const std::vector<std::uint16_t>& r) { return KeyBelow(r.back(), index); });
  if (run == runs_.end()) --run;  // every key is below: the end of the last run
  auto at = std::partition_point(run->begin(), run->end(), [&](std::uint16_t e) { return KeyBelow(e, index); });
  run->insert(at, index);
  if (run->size() > kRunMax) {
    std::vector<std::uint16_t> upper(run->begin() + kRunMax / 2, run->end());
    run->resize(kRunMax / 2);
    runs_.insert(run + 1, std::move(upper));
  }
}

const AreaEntry& AreaEntries::At(std::size_t i) const {
  if (orderStale_) {
    order_.clear();
    for (const std::vector<std::uint16_t>& run : runs_) order_.insert(order_.end(), run.begin(), run.end());
    orderStale_ = false;
  }
  return entries_[order_[i]];
}

void AreaEntries::Clear() {
  entries_.clear();
  order_.clear();
  runs_.clear();
  orderStale_ = false;
  keyPrefix_.clear();
  room_ = kInitialRoom;
  sorted_ = false;
  byDescription_ = false;
}

std::string OverflowReport() {
  return "Option Collection Error: Collection Overflow info:" + cw::NumberText(static_cast<long long>(AreaEntries::kMaxEntries));
}

}  // namespace quillon
