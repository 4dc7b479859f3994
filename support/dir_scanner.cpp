// The directory scanner: the entries of one find, sorted by `SortKey`.
#include "support/dir_scanner.h"

#include <algorithm>

namespace cw {

std::string SortKey(std::string_view name) {
  std::string key(name);
  if (key.size() >= 12) return key;
  std::size_t dot = key.find('.');
  if (dot != std::string::npos && key != "." && key != "..") {
    // Spaces before the dot line base names and extensions up as in 8.3 columns.
    key.insert(dot, 12 - key.size(), ' ');
  } else {
    key.append(12 - key.size(), ' ');
  }
  return key;
}

DirectoryScanner::DirectoryScanner(std::string_view pattern, std::uint16_t attributes, bool dirsFirst)
    : dirsFirst_(dirsFirst) {
  std::string dir, name, ext;
  SplitPath(ExpandPath(pattern), &dir, &name, &ext);
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  directory_ = dir;
  mask_ = name + ext;

  SearchRecord rec;
  FindFirstEntry(directory_ + mask_, attributes, rec);
  while (LastFindError() == 0) {
    SearchRecord copy = rec;
    copy.search.reset();  // a stored entry does not keep the search open
    entries_.push_back(std::move(copy));
    FindNextEntry(rec);
  }
  EndFind(rec);

  // Sorting all at once instead of inserting one by one keeps large directories fast;
  // the stable sort and `unique` keep the first found of entries that compare equal,
  // which is the one the one-by-one insertion kept.
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) keyed.emplace_back(SortKey(entries_[i].name), i);
  auto isDir = [this](std::size_t i) { return (entries_[i].attribute & kAttrDirectory) != 0; };
  auto less = [&](const auto& a, const auto& b) {
    if (dirsFirst_ && isDir(a.second) != isDir(b.second)) return isDir(a.second);
    return a.first < b.first;  // std::string compares bytes as unsigned char
  };
  std::stable_sort(keyed.begin(), keyed.end(), less);
  auto same = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
  keyed.erase(std::unique(keyed.begin(), keyed.end(), same), keyed.end());
  std::vector<SearchRecord> sorted;
  sorted.reserve(keyed.size());
  for (const auto& k : keyed) sorted.push_back(std::move(entries_[k.second]));
  entries_ = std::move(sorted);
}

const char* DirectoryScanner::EntryName(int index) const {
  const SearchRecord* e = Entry(index);
  return e ? e->name.c_str() : nullptr;
}

bool DirectoryScanner::IsPlainFile(int index) const {
  const SearchRecord* e = Entry(index);
  return e && (e->attribute & (kAttrDirectory | kAttrVolume)) == 0;
}

const SearchRecord* DirectoryScanner::Entry(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &entries_[static_cast<std::size_t>(index)];
}

}  // namespace cw
