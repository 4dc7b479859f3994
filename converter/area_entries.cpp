#include "converter/area_entries.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "support/short_string.h"

namespace quillon {
namespace {

static_assert(AreaEntries::kMaxEntries <= 65535, "the order is kept in 16-bit indices");

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// One entry to be sorted: the first 16 bytes of its folded key packed into two numbers
// so that comparing the numbers compares those bytes (zero after the key's end, and no
// key holds a zero byte), the key and its length, and the entry's position in reading
// order.
struct SortItem {
  std::uint64_t prefix[2];
  const char* key;
  std::uint16_t length;
  std::uint16_t index;
};

// Eight bytes with ASCII a-z folded to A-Z, all at once: a byte is a small letter when
// its low seven bits are at least "a" and at most "z" and its top bit is clear; then
// 0x20 is taken from it. No byte carries into the next.
std::uint64_t FoldWord(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kTops = 0x8080808080808080ull;
  const std::uint64_t low = x & ~kTops;
  const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t small = atLeastA & ~pastZ & ~x & kTops;
  return x - (small >> 2);
}

// The 8 bytes at `p` folded, the first byte most significant, so that numbers compare
// as the bytes do.
std::uint64_t FoldedWordAt(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  x = FoldWord(x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

// Bytes `from` to `from` + 8 of a key folded, as a number (zero behind the key's end).
std::uint64_t FoldedWordOf(const char* key, std::size_t length, std::size_t from) {
  if (length >= from + 8) return FoldedWordAt(key + from);
  std::uint64_t word = 0;
  for (std::size_t k = from; k < from + 8; ++k) {
    word = (word << 8) | (k < length ? static_cast<unsigned char>(cw::UpCase(key[k])) : 0u);
  }
  return word;
}

// Three-way comparison of two keys folded, from byte 16 on, over the shorter length.
int CompareFoldedFrom16(const char* a, const char* b, std::size_t shorter) {
  std::size_t i = 16;
  for (; i + 8 <= shorter; i += 8) {
    const std::uint64_t wa = FoldedWordAt(a + i);
    const std::uint64_t wb = FoldedWordAt(b + i);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  for (; i < shorter; ++i) {
    const auto ca = static_cast<unsigned char>(cw::UpCase(a[i]));
    const auto cb = static_cast<unsigned char>(cw::UpCase(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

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
  // Room for every entry the list can hold: memory the list never fills is never used.
  if (stored_.empty()) stored_.reserve(kMaxEntries);
  std::string_view texts[4] = {UpToNul(area.tag.substr(0, cw::kShortMax)),
                               UpToNul(area.accessLevel.substr(0, cw::kShortMax)),
                               UpToNul(area.accessKeys.substr(0, cw::kShortMax)),
                               UpToNul(area.description.substr(0, cw::kShortMax))};
  const std::size_t total = texts[0].size() + texts[1].size() + texts[2].size() + texts[3].size();
  // The first area gets a block even when all its texts are empty.
  if (blocks_.empty() || blockUsed_ + total > kBlockSize) {
    blocks_.emplace_back(new char[kBlockSize]);
    blockUsed_ = 0;
  }
  char* const start = blocks_.back().get() + blockUsed_;
  char* p = start;
  for (const std::string_view text : texts) {
    // An empty view may have no characters to point at: memcpy is not given it.
    if (text.empty()) continue;
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  blockUsed_ += total;
  // One look over the four stored texts for the bytes that tell the formatter which of
  // its ways a line takes.
  const std::string_view all(start, total);
  stored_.push_back(Stored{start,
                           {static_cast<std::uint8_t>(texts[0].size()), static_cast<std::uint8_t>(texts[1].size()),
                            static_cast<std::uint8_t>(texts[2].size()), static_cast<std::uint8_t>(texts[3].size())},
                           all.find('%') != std::string_view::npos,
                           all.find('[') != std::string_view::npos});
  orderStale_ = sorted_;
  return true;
}

AreaView AreaEntries::ViewOf(const Stored& stored) const {
  const char* p = stored.texts;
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
  std::vector<SortItem> items(stored_.size());
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    const Stored& s = stored_[i];
    const char* key = s.texts;
    for (int f = 0; f < keyField; ++f) key += s.length[f];
    const std::uint16_t length = s.length[keyField];
    items[i] = SortItem{{FoldedWordOf(key, length, 0), FoldedWordOf(key, length, 8)}, key, length,
                        static_cast<std::uint16_t>(i)};
  }
  // One three-way comparison of the keys past their first 16 bytes (word-like
  // descriptions share the first ones often), folded as they are compared, then the
  // length, then the reading order reversed.
  std::sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    const std::size_t shorter = std::min(a.length, b.length);
    if (shorter > 16) {
      const int c = CompareFoldedFrom16(a.key, b.key, shorter);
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
  return std::string_view(s.texts, std::size_t{s.length[0]} + s.length[1] + s.length[2] + s.length[3]);
}

void AreaEntries::Clear() {
  blocks_.clear();
  blockUsed_ = kBlockSize;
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
