#include "support/name_index.h"

#include <algorithm>

#include "support/short_string.h"

namespace cw {
namespace {

/// The length of the part of `name` its key is made from: without a version suffix.
std::size_t KeyLength(std::string_view name) {
  std::size_t semi = name.find_last_of(';');
  if (semi != std::string_view::npos && semi + 1 < name.size() &&
      name.find_first_not_of("0123456789", semi + 1) == std::string_view::npos) {
    return semi;
  }
  return name.size();
}

unsigned char Upper(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

/// <0, 0 or >0 as the key of `a` (first `la` bytes, upper-cased) sorts before, with or
/// after the key `b` (first `lb` bytes, upper-cased when `foldB`).
int CompareKeys(std::string_view a, std::size_t la, std::string_view b, std::size_t lb, bool foldB) {
  std::size_t n = std::min(la, lb);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Upper(a[i]);
    unsigned char y = foldB ? Upper(b[i]) : static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

}  // namespace

std::string NameKey(std::string_view name) { return UpCased(name.substr(0, KeyLength(name))); }

bool NameIndex::ByKey::operator()(std::string_view a, std::string_view b) const {
  int c = CompareKeys(a, KeyLength(a), b, KeyLength(b), true);
  return c != 0 ? c < 0 : a < b;  // string_view compares bytes as unsigned char
}
bool NameIndex::ByKey::operator()(std::string_view a, Key b) const {
  return CompareKeys(a, KeyLength(a), b.key, b.key.size(), false) < 0;
}
bool NameIndex::ByKey::operator()(Key a, std::string_view b) const {
  return CompareKeys(b, KeyLength(b), a.key, a.key.size(), false) > 0;
}

NameIndex::NameIndex(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), ByKey{});
  for (std::string& n : names) names_.emplace_hint(names_.end(), std::move(n));
}

std::optional<std::string> NameIndex::LookUp(std::string_view component) const {
  if (Contains(component)) return std::string(component);
  std::string key = NameKey(component);
  auto first = names_.lower_bound(ByKey::Key{key});
  if (first != names_.end() && !ByKey{}(ByKey::Key{key}, *first)) return *first;
  return std::nullopt;
}

bool NameIndex::Contains(std::string_view name) const { return names_.find(name) != names_.end(); }

void NameIndex::Insert(std::string_view name) {
  if (!Contains(name)) names_.emplace(name);
}

void NameIndex::Remove(std::string_view name) {
  if (auto it = names_.find(name); it != names_.end()) names_.erase(it);
}

std::vector<std::string> NameIndex::Names() const {
  std::vector<std::string> names(names_.begin(), names_.end());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cw
