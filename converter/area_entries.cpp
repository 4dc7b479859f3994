#include "converter/area_entries.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "support/short_string.h"

namespace quillon {
namespace {

static_assert(AreaEntries::kMaxEntries <= 65535, "the order is kept in 16-bit indices");

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// One entry to be sorted: the first 8 bytes of its folded key packed so that comparing
// two numbers compares those bytes (zero after the key's end, and no key holds a zero
// byte), where its folded key stands, and its position in reading order.
struct SortItem {
  std::uint64_t prefix;
  std::uint32_t offset;
  std::uint16_t length;
  std::uint16_t index;
};

}  // namespace

AreaEntry MakeAreaEntry(std::string_view tag, std::string_view accessLevel, std::string_view accessKeys,
                        std::string_view description) {
  return AreaEntry{std::string(UpToNul(tag)), std::string(UpToNul(accessLevel)), std::string(UpToNul(accessKeys)),
                   std::string(UpToNul(description))};
}

void AreaEntries::SetOrder(bool sorted, bool byDescription) {
  sorted_ = sorted;
  byDescription_ = byDescription;
}

bool AreaEntries::Insert(const AreaView& area) {
  if (stored_.size() >= kMaxEntries) return false;
  if (stored_.size() >= room_) room_ += kGrowth;
  if (stored_.empty()) stored_.reserve(256);
  std::string_view texts[4] = {area.tag.substr(0, cw::kShortMax), area.accessLevel.substr(0, cw::kShortMax),
                               area.accessKeys.substr(0, cw::kShortMax), area.description.substr(0, cw::kShortMax)};
  // An entry of this very list, inserted again, is copied out first: the block it
  // stands in may move while it is stored.
  for (const std::string_view text : texts) {
    if (!text.empty() && text.data() >= texts_.data() && text.data() < texts_.data() + texts_.size()) {
      const AreaEntry copy{std::string(area.tag), std::string(area.accessLevel), std::string(area.accessKeys),
                           std::string(area.description)};
      return Insert(copy);
    }
  }
  const std::size_t at = texts_.size();
  texts_.resize(at + texts[0].size() + texts[1].size() + texts[2].size() + texts[3].size());
  char* p = texts_.data() + at;
  for (const std::string_view text : texts) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  // One look over the four stored texts for the bytes that change how they are used:
  // a NUL ends its text (rarely there, so then the texts are stored again, cut), and
  // "%" and "[" tell the formatter which of its ways a line takes.
  std::string_view all = std::string_view(texts_).substr(at);
  if (all.find('\0') != std::string_view::npos) {
    texts_.resize(at);
    for (std::string_view& text : texts) {
      text = UpToNul(text);
      texts_.append(text);
    }
    all = std::string_view(texts_).substr(at);
  }
  Stored stored{static_cast<std::uint32_t>(at),
                {static_cast<std::uint8_t>(texts[0].size()), static_cast<std::uint8_t>(texts[1].size()),
                 static_cast<std::uint8_t>(texts[2].size()), static_cast<std::uint8_t>(texts[3].size())},
                all.find('%') != std::string_view::npos,
                all.find('[') != std::string_view::npos};
  stored_.push_back(stored);
  orderStale_ = sorted_;
  return true;
}

AreaView AreaEntries::ViewOf(const Stored& stored) const {
  const char* p = texts_.data() + stored.offset;
  AreaView view;
  view.tag = std::string_view(p, stored.length[0]);
  p += stored.length[0];
  view.accessLevel = std::string_view(p, stored.length[1]);
  p += stored.length[1];
  view.accessKeys = std::string_view(p, stored.length[2]);
  p += stored.length[2];
  view.description = std::string_view(p, stored.length[3]);
  view.mayHoldPercent = stored.percent;
  view.mayHoldBracket = stored.bracket;
  return view;
}

// The sorted order: by key compared as SzCompareNoCase compares (byte by byte, ASCII
// letters folded, a shorter key before a longer one it begins), and among equal keys the
// entry read later first, which is where the binary search of the sorted insertion puts
// it. So the letters sort without regard to case and "[", "\", "]", "^", "_" and "`"
// after them, and the entries without a key come first.
void AreaEntries::Order() const {
  orderStale_ = false;
  const int keyField = byDescription_ ? 3 : 0;
  std::size_t keyBytes = 0;
  for (const Stored& s : stored_) keyBytes += s.length[keyField];
  // The keys folded once into one block, so that a comparison past the first 8 bytes
  // is one memcmp.
  std::unique_ptr<char[]> folded(new char[keyBytes + 1]);
  char* out = folded.get();
  std::vector<SortItem> items(stored_.size());
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    const Stored& s = stored_[i];
    std::uint32_t keyOffset = s.offset;
    for (int f = 0; f < keyField; ++f) keyOffset += s.length[f];
    const std::uint16_t length = s.length[keyField];
    SortItem& item = items[i];
    item.offset = static_cast<std::uint32_t>(out - folded.get());
    item.length = length;
    item.index = static_cast<std::uint16_t>(i);
    const char* key = texts_.data() + keyOffset;
    for (std::uint16_t k = 0; k < length; ++k) out[k] = cw::UpCase(key[k]);
    std::uint64_t prefix = 0;
    for (std::uint16_t k = 0; k < 8; ++k) {
      prefix = (prefix << 8) | (k < length ? static_cast<unsigned char>(out[k]) : 0u);
    }
    item.prefix = prefix;
    out += length;
  }
  const char* keys = folded.get();
  // One three-way comparison of the keys past their common prefix of 8 bytes (word-like
  // descriptions share it often), then the length, then the reading order reversed.
  std::sort(items.begin(), items.end(), [keys](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const std::size_t shorter = std::min(a.length, b.length);
    if (shorter > 8) {
      const int c = std::memcmp(keys + a.offset + 8, keys + b.offset + 8, shorter - 8);
      if (c != 0) return c < 0;
    }
    if (a.length != b.length) return a.length < b.length;
    return a.index > b.index;
  });
  order_.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order_[i] = items[i].index;
}

const AreaEntries::Stored& AreaEntries::StoredAt(std::size_t i) const {
  if (!sorted_) return stored_[i];
  if (orderStale_) Order();
  return stored_[order_[i]];
}

AreaView AreaEntries::At(std::size_t i) const { return ViewOf(StoredAt(i)); }

std::string_view AreaEntries::TextsOf(std::size_t i) const {
  const Stored& s = StoredAt(i);
  return std::string_view(texts_).substr(s.offset, std::size_t{s.length[0]} + s.length[1] + s.length[2] + s.length[3]);
}

void AreaEntries::Clear() {
  texts_.clear();
  stored_.clear();
  order_.clear();
  orderStale_ = false;
  room_ = kInitialRoom;
  sorted_ = false;
  byDescription_ = false;
}

std::string OverflowReport() {
  return "Option Collection Error: Collection Overflow info:" + cw::NumberText(static_cast<long long>(AreaEntries::kMaxEntries));
}

}  // namespace quillon
