// The master lists of the four known CD layouts.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

namespace cw {

/// Sets up and opens the master list (dialogue step 6); it then stands at its first record.
void OpenMasterList();
/// The column dialogue of the columns lists (types 1 and 2).
void DetectColumns();
/// Reads the next record into Run().dirName and Run().dirDescription; gives whether it
/// is an area. Every record is, the last one too, unless its reading reached the end of
/// the list with an empty directory field: a trailing empty line, a three-line record
/// cut short before its directory line, or nothing left to read at all. A blank record
/// inside the list is an area of its own.
///   'UTILS,Tools' then the end => true;  '' then the end => false
bool ReadMasterRecord();

/// The list of a type on the CD, after the drive: 1 => '\Dirs.TXT';  0 => ''.
std::string_view DefaultMasterList(int cdType);
/// Header lines before the first record by default: 1 for types 1 and 2, else 0.
std::uint16_t DefaultHeaderLines(int cdType);

/// The proposed start of the second column: the first non-space character after the
/// first run of three spaces (or the line's last character); 0 when there is no run.
///   'OS2\UTIL      Utilities for OS/2' => 15;  'a  b c' => 0
std::uint16_t ProposeSecondColumn(std::string_view sample);
/// Characters 1 .. column - 1 of a columns line (empty for column 0 or 1).
ShortString FirstColumn(std::string_view line, std::uint16_t column);
/// Character `column` to the end of a columns line (the whole line for column 0 or 1).
ShortString SecondColumn(std::string_view line, std::uint16_t column);
/// A Nightowl directory field as a directory name: characters 4 to 7, padded in front
/// with "0" and cut to 3, then "a".  'DIR001' => '001a';  'DIR12' => '012a';  'DIR' => '000a'
ShortString NightowlDirName(std::string_view field);

}  // namespace cw
