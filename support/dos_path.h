// DOS path text: where a path starts and its components, with "." and ".." taken
// lexically. Text only: the host layer maps the result onto a drive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cw::host {

/// Where a DOS path starts.
enum class PathStart {
  kDriveRoot,         // 'D:\OS2'
  kDriveCurrent,      // 'D:OS2' or 'D:': drive D's current directory
  kHostRoot,          // '/srv/cd': the host's root, as a Linux user types it
  kCurrentDriveRoot,  // '\OS2': the current drive's root
  kWorkingDirectory,  // 'OS2'
};

struct DosPathText {
  PathStart start = PathStart::kWorkingDirectory;
  char drive = 0;         // the letter as typed, for the two drive starts
  std::string_view rest;  // the text after the drive
};

/// True for "\" and "/", which both separate components.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

/// Classifies a path; a 0 byte ends it, as on DOS.
///   'D:\OS2' => kDriveRoot 'D' '\OS2';  'd:x' => kDriveCurrent 'd' 'x';  '/srv' => kHostRoot
DosPathText ClassifyDosPath(std::string_view path);

/// Appends the components of `text` to `components`: "." is dropped and ".." takes back
/// the component before it, never more than there are (a path never climbs above its
/// start). `kept` is lowered to the count of leading components left untouched.
///   {'A','B'} + '..\C\.\D' => {'A','C','D'}, kept 1
void AppendComponents(std::string_view text, std::vector<std::string>& components, std::size_t& kept,
                      bool (*isSeparator)(char) = IsPathSeparator);

}  // namespace cw::host
