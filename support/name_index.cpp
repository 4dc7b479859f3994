#include "support/name_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "support/short_string.h"

namespace cw {
namespace {

/// The length of the part of `name` its key is made from: without a version suffix.
/// Called for every comparison in the index, so made without a search for ";".
std::size_t KeyLength(std::string_view name) {
  std::size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  return (i < name.size() && i > 0 && name[i - 1] == ';') ? i - 1 : name.size();
}

unsigned char Upper(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

/// The eight bytes of `p`, in the order they lie.
std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// The eight bytes of `v` with ASCII lower-case letters upper-cased, as Upper does one.
std::uint64_t Upper8(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = kOnes * 0x80;
  // On each byte's low seven bits no sum carries into the next byte; a byte's top bit
  // then says whether it is at least 'a', and at least 'z' + 1.
  std::uint64_t low = v & ~kTops;
  std::uint64_t fromA = low + kOnes * (0x80 - 'a');
  std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
  std::uint64_t lower = fromA & ~pastZ & ~v & kTops;
  return v ^ (lower >> 2);  // 0x80 >> 2 is 0x20, the bit between the two cases
}

/// <0, 0 or >0 as the key of `a` (its first `la` bytes) sorts before, with or after the
/// key of `b` (its first `lb` bytes), letters compared upper-cased. Eight bytes at a time,
/// as names in one directory often share a long start; of eight that differ, the first
/// byte that does is the lowest in the word on a little-endian machine.
inline int CompareKeys(std::string_view a, std::size_t la, std::string_view b, std::size_t lb) {
  std::size_t n = std::min(la, lb);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = Upper8(Load8(a.data() + i));
    std::uint64_t y = Upper8(Load8(b.data() + i));
    if (x != y) {
      std::uint64_t d = x ^ y;
      int shift = std::endian::native == std::endian::little ? std::countr_zero(d) & ~7 : 56 - (std::countl_zero(d) & ~7);
      return ((x >> shift) & 0xFF) < ((y >> shift) & 0xFF) ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    unsigned char x = Upper(a[i]);
    unsigned char y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

}  // namespace

std::string NameKey(std::string_view name) { return UpCased(name.substr(0, KeyLength(name))); }

bool NameIndex::ByKey::operator()(std::string_view a, std::string_view b) const {
  int c = CompareKeys(a, KeyLength(a), b, KeyLength(b));
  return c != 0 ? c < 0 : a < b;  // string_view compares bytes as unsigned char
}
bool NameIndex::ByKey::operator()(std::string_view a, Key b) const {
  return CompareKeys(a, KeyLength(a), b.text, b.text.size()) < 0;
}
bool NameIndex::ByKey::operator()(Key a, std::string_view b) const {
  return CompareKeys(b, KeyLength(b), a.text, a.text.size()) > 0;
}

NameIndex::NameIndex(std::vector<std::string> names) {
  // Sorted as views that carry their key's length, so that no comparison works it out.
  struct Item {
    std::string_view name;
    std::size_t keyLength;
  };
  std::vector<Item> items;
  items.reserve(names.size());
  for (const std::string& n : names) items.push_back({n, KeyLength(n)});
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    int c = CompareKeys(a.name, a.keyLength, b.name, b.keyLength);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  items.erase(std::unique(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name == b.name; }),
              items.end());
  std::size_t total = 0;
  std::size_t listed = 0;
  while (listed < items.size() && items[listed].name.size() <= UINT32_MAX - total) {
    total += items[listed].name.size();
    ++listed;
  }
  bytes_.reserve(total);
  starts_.reserve(listed + 1);
  starts_.push_back(0);
  versioned_.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    bytes_ += items[i].name;
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    versioned_.push_back(items[i].keyLength != items[i].name.size());
  }
  // Past 4 GB of names the rest go into the tree, which answers for them just the same.
  for (std::size_t i = listed; i < items.size(); ++i) added_.emplace_hint(added_.end(), items[i].name);
  gone_.assign(listed, false);
  size_ = items.size();
}

std::size_t NameIndex::FirstListed(const Probe& probe) const {
  auto before = [&](std::size_t i) {
    std::string_view name = Listed(i);
    int c = CompareKeys(name, versioned_[i] ? KeyLength(name) : name.size(), probe.text, probe.keyLength);
    return c != 0 || probe.keyAlone ? c < 0 : name < probe.text;
  };
  std::size_t lo = 0;
  std::size_t hi = ListedCount();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (before(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::size_t NameIndex::FindListed(std::string_view name) const {
  std::size_t i = FirstListed({name, KeyLength(name), false});
  return i < ListedCount() && Listed(i) == name ? i : std::string::npos;
}

std::optional<std::string> NameIndex::LookUp(std::string_view component) const {
  if (added_.find(component) != added_.end()) return std::string(component);
  const ByKey::Key key{component.substr(0, KeyLength(component))};
  // Only names on the disk carry a version: a query that names one itself ('os2;1')
  // wants that name, in any letter case, and not the plain 'OS2' its key also fits.
  const bool versioned = key.text.size() != component.size();
  auto fits = [&](std::string_view name) { return !versioned || EqualsIgnoringCase(name, component); };
  auto ofKey = [&](std::string_view name) { return !ByKey{}(key, name); };  // not above it
  // The exact name, when listed, is among its key's spellings, so one search finds it or
  // else the first of them still listed; with the first entered since, the lesser in
  // byte order of the two wins.
  std::optional<std::string_view> best;
  for (std::size_t i = FirstListed({key.text, key.text.size(), true}); i < ListedCount() && ofKey(Listed(i)); ++i) {
    if (gone_[i]) continue;
    if (Listed(i) == component) return std::string(component);
    if (!best && fits(Listed(i))) best = Listed(i);
  }
  auto added = added_.lower_bound(key);
  while (added != added_.end() && ofKey(*added) && !fits(*added)) ++added;
  if (added != added_.end() && ofKey(*added) && (!best || *added < *best)) best = *added;
  if (!best) return std::nullopt;
  return std::string(*best);
}

bool NameIndex::Contains(std::string_view name) const {
  if (added_.find(name) != added_.end()) return true;
  std::size_t i = FindListed(name);
  return i != std::string::npos && !gone_[i];
}

void NameIndex::Insert(std::string_view name) {
  if (Contains(name)) return;
  if (std::size_t i = FindListed(name); i != std::string::npos) {
    gone_[i] = false;
  } else {
    added_.emplace(name);
  }
  ++size_;
}

void NameIndex::Remove(std::string_view name) {
  if (auto it = added_.find(name); it != added_.end()) {
    added_.erase(it);
    --size_;
  } else if (std::size_t i = FindListed(name); i != std::string::npos && !gone_[i]) {
    gone_[i] = true;
    --size_;
  }
}

std::vector<std::string> NameIndex::Names() const {
  std::vector<std::string> names;
  names.reserve(size_);
  for (std::size_t i = 0; i < ListedCount(); ++i)
    if (!gone_[i]) names.emplace_back(Listed(i));
  names.insert(names.end(), added_.begin(), added_.end());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cw
