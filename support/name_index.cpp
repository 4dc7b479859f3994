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
  listed_.reserve(names.size());
  for (std::string& n : names) {
    std::string key = NameKey(n);
    listed_.emplace_back(std::move(key), std::move(n));
  }
  std::sort(listed_.begin(), listed_.end());
  listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
  gone_.assign(listed_.size(), false);
  size_ = listed_.size();
}

std::size_t NameIndex::FindListed(std::string_view name) const {
  std::pair<std::string, std::string> e(NameKey(name), std::string(name));
  auto it = std::lower_bound(listed_.begin(), listed_.end(), e);
  if (it == listed_.end() || *it != e) return std::string::npos;
  return static_cast<std::size_t>(it - listed_.begin());
}

std::optional<std::string> NameIndex::LookUp(std::string_view component) const {
  if (Contains(component)) return std::string(component);
  std::string key = NameKey(component);
  // Only names on the disk carry a version: a query that names one itself ('os2;1')
  // wants that name, in any letter case, and not the plain 'OS2' its key also fits.
  std::string asked;
  if (key.size() != component.size()) asked = UpCased(component);
  auto fits = [&](const std::string& name) { return asked.empty() || UpCased(name) == asked; };
  // The first of the key's spellings still listed, and the first entered since: the
  // lesser in byte order of the two.
  const std::string* best = nullptr;
  auto first = std::lower_bound(listed_.begin(), listed_.end(), key,
                                [](const auto& e, const std::string& k) { return e.first < k; });
  for (auto it = first; it != listed_.end() && it->first == key; ++it) {
    if (!gone_[static_cast<std::size_t>(it - listed_.begin())] && fits(it->second)) {
      best = &it->second;
      break;
    }
  }
  auto added = added_.lower_bound(ByKey::Key{key});
  while (added != added_.end() && !ByKey{}(ByKey::Key{key}, *added) && !fits(*added)) ++added;
  if (added != added_.end() && !ByKey{}(ByKey::Key{key}, *added) && (!best || *added < *best)) best = &*added;
  if (!best) return std::nullopt;
  return *best;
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
  for (std::size_t i = 0; i < listed_.size(); ++i)
    if (!gone_[i]) names.push_back(listed_[i].second);
  names.insert(names.end(), added_.begin(), added_.end());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cw
