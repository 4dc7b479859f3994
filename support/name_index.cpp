#include "support/name_index.h"

#include <algorithm>

#include "support/short_string.h"

namespace cw {

std::string NameKey(std::string_view name) {
  std::size_t semi = name.find_last_of(';');
  if (semi != std::string_view::npos && semi + 1 < name.size() &&
      name.find_first_not_of("0123456789", semi + 1) == std::string_view::npos) {
    name = name.substr(0, semi);
  }
  return UpCased(name);
}

NameIndex::NameIndex(std::vector<std::string> names) {
  entries_.reserve(names.size());
  for (std::string& n : names) {
    std::string key = NameKey(n);
    entries_.emplace_back(std::move(key), std::move(n));
  }
  std::sort(entries_.begin(), entries_.end());
  entries_.erase(std::unique(entries_.begin(), entries_.end()), entries_.end());
}

std::optional<std::string> NameIndex::LookUp(std::string_view component) const {
  std::string key = NameKey(component);
  // Only names on the disk carry a version: a query that names one itself ('os2;1')
  // wants that name, in any letter case, and not the plain 'OS2' its key also fits.
  std::string asked;
  if (key.size() != component.size()) asked = UpCased(component);
  auto first = std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const auto& e, const std::string& k) { return e.first < k; });
  std::optional<std::string> found;
  for (auto it = first; it != entries_.end() && it->first == key; ++it) {
    if (it->second == component) return it->second;
    if (!asked.empty() && UpCased(it->second) != asked) continue;
    if (!found) found = it->second;
  }
  return found;
}

bool NameIndex::Contains(std::string_view name) const {
  std::pair<std::string, std::string> e(NameKey(name), std::string(name));
  return std::binary_search(entries_.begin(), entries_.end(), e);
}

void NameIndex::Insert(std::string_view name) {
  std::pair<std::string, std::string> e(NameKey(name), std::string(name));
  auto it = std::lower_bound(entries_.begin(), entries_.end(), e);
  if (it == entries_.end() || *it != e) entries_.insert(it, std::move(e));
}

void NameIndex::Remove(std::string_view name) {
  std::pair<std::string, std::string> e(NameKey(name), std::string(name));
  auto it = std::lower_bound(entries_.begin(), entries_.end(), e);
  if (it != entries_.end() && *it == e) entries_.erase(it);
}

std::vector<std::string> NameIndex::Names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& e : entries_) names.push_back(e.second);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cw
