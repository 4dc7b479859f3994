/*
 * Splits a DOS path into its start and the remaining text, and resolves such text into components
 * without looking at a disk. `DosPathText::rest` is a view into the caller's string, which must
 * outlive it. `AppendComponents` changes the caller's list and count in place.
 */
#include "support/dos_path.h"

#include <algorithm>

namespace cw::host {

DosPathText ClassifyDosPath(std::string_view path) {
  path = path.substr(0, std::min(path.find('\0'), path.size()));
  DosPathText t;
  if (path.size() >= 2 && path[1] == ':') {
    t.drive = path[0];
    t.rest = path.substr(2);
    t.start = !t.rest.empty() && IsPathSeparator(t.rest[0]) ? PathStart::kDriveRoot : PathStart::kDriveCurrent;
    return t;
  }
  t.rest = path;
  if (!path.empty() && path[0] == '/') t.start = PathStart::kHostRoot;
  else if (!path.empty() && path[0] == '\\') t.start = PathStart::kCurrentDriveRoot;
  return t;
}

void AppendComponents(std::string_view text, std::vector<std::string>& components, std::size_t& kept,
                      bool (*isSeparator)(char)) {
  std::size_t i = 0;
  // Reaching `text.size()` is allowed: an empty text or a separator at the end gives one empty
  // part, which is dropped.
  while (i <= text.size()) {
    std::size_t j = i;
    while (j < text.size() && !isSeparator(text[j])) ++j;
    std::string_view part = text.substr(i, j - i);
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      // `kept` never rises again: after {'A','B'} loses 'B' it is 1, and stays 1 when 'C' is
      // added.
      kept = std::min(kept, components.size());
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    i = j + 1;
  }
}

}  // namespace cw::host
