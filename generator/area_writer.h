// The area control file: its header, one area definition per master-list record in the
// 2.xx ("Area" ... "End Area") or 3.xx ("FileArea" ... "End FileArea") dialect, the
// division end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// A master-list directory field with a backslash in front and one at the end; "/" is
/// read as "\".
///   'GAMES' => '\GAMES\';  '\GAMES\' => '\GAMES\';  'source/' => '\source\';  '' => '\'
ShortString NormalisedDirectory(std::string_view dirName);

/// The directory of a list file that a record names itself: the folder holding it,
/// without the drive, normalised.
///   '\GAMES\FILES.BBS' => '\GAMES\';  'D:\GAMES\FILES.BBS' => '\GAMES\';  'FILES.BBS' => '\'
ShortString ListFolder(std::string_view listPath);

/// Writes the comment header: the program's name and version, the date line, the note.
void WriteControlHeader(TextFile& file, std::string_view note);

/// Writes one area's definition when its list is usable; false for a bad directory
/// (then logged in DIRS.BAD: "No Directory" when the CD has no such directory, else
/// "No Files"). `listMode`: 1 list looked at, 2 looked at and copied,
/// -1/-2 nothing looked at (the preview and the second control file).
bool WriteAreaDefinition(TextFile& file, const ShortString& dirName, const ShortString& description,
                         std::uint16_t areaNumber, std::int8_t listMode, bool offline, bool feedFileList,
                         bool writeMenuLine);

/// Writes "FileDivisionEnd" for 3.xx with tree definitions; nothing otherwise.
void WriteDivisionEnd(TextFile& file);

}  // namespace cw::cordwain
