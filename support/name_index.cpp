#include "support/name_index.h"

#include <algorithm>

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
  std::string key = NameKey(component);
  std::optional<std::string> found;
  for (auto it = names_.lower_bound(ByKey::Key{key}); it != names_.end() && !ByKey{}(ByKey::Key{key}, *it); ++it) {
    if (*it == component) return *it;
    if (!found) found = *it;
  }
  return found;
}

bool NameIndex::Contains(std::string_view name) const { return names_.find(name) != names_.end(); }

void NameIndex::Insert(std::string_view name) {
  auto it = names_.lower_bound(name);
  if (it == names_.end() || *it != name) names_.emplace_hint(it, name);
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
