// The master lists of the four known CD layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "generator/cd_settings.h"
#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// How a layout's list holds its records.
enum class RecordForm {
  kColumns,         // one line, the directory in one column and the description in the other
  kThreeLines,      // description, directory, then the directory's file-list name
  kCommaSeparated,  // one line, the directory before the first comma
};

/// Everything that tells one layout from another.
struct CdLayout {
  CdType type;
  std::string_view menuName;     // quoted in the menu
  std::string_view formName;     // the menu's word for the record form
  std::string_view fields;       // the menu's field column
  std::string_view lastField;    // a columns list's second field for the menu, else empty
  std::string_view defaultList;  // the list's path on the CD, after the drive
  std::uint16_t headerLines;     // header lines before the first record by default
  RecordForm form;
  bool pathOnLeft;    // the columns side of the directory when the sample line cannot tell
  bool numberedDirs;  // directories given as 'DIR001' numbers, always directory names
};

/// The layouts in menu order: entry i is menu number i + 1.
inline constexpr std::array<CdLayout, 4> kCdLayouts = {{
    {CdType::kHobbes, "Hobbes OS/2", "columns", "Dirname", "Description", "\\Dirs.TXT", 1, RecordForm::kColumns,
     true, false},
    {CdType::kNightowl, "Nightowl", "columns", "Description", "Dirno", "\\Night\\Text\\Dir0", 1,
     RecordForm::kColumns, false, true},
    {CdType::kSuperOz, "Super OZ", "Multi-Line", "Description/Dirname/Filelist", "", "\\Menu\\DirData.txt", 0,
     RecordForm::kThreeLines, false, false},
    {CdType::kSoMuch, "So Much", "CSV", "Dirname,Description", "", "\\Winpower.cfg", 0,
     RecordForm::kCommaSeparated, false, false},
}};

/// ' Drive Z: is not mapped; set DOS_DRIVE_Z ...' for a name on a drive without a host
/// root (with a space in front, to follow a sentence), "" otherwise.
std::string UnmappedDriveAdvice(std::string_view name);

/// The layout of a menu number; null for a number the menu does not offer.
const CdLayout* FindCdLayout(int menuNumber);
/// The layout of a type. A value outside the enumeration is a fault of the caller and
/// throws std::out_of_range rather than reading records of no layout.
const CdLayout& LayoutOf(CdType type);
/// The menu number of a type: CdType::kHobbes => 1.
int MenuNumber(CdType type);

/// Sets up and opens the master list `list` (dialogue step 6), filling in the answers
/// about it; it then stands at its first record.
void OpenMasterList(TextFile& list, CdSettings& s);
/// The column dialogue of the columns lists.
void DetectColumns(TextFile& list, CdSettings& s);

/// One record of the master list.
struct MasterRecord {
  ShortString dirName;      // the directory field, as `DirectoryField` gives it
  ShortString description;
  bool nameIsPath = false;  // the field names a directory (else the list file itself)
  // Whether the record is an area. Every record is, the last one too, unless its reading
  // reached the end of the list with an empty directory field: a trailing empty line, a
  // three-line record cut short before its directory line, or nothing left to read at
  // all. A blank record inside the list is an area of its own.
  bool isArea = false;
};

/// Reads the next record of `list`.
///   'UTILS,Tools' then the end => an area;  '' then the end => none
MasterRecord ReadMasterRecord(TextFile& list, const CdSettings& s);

/// The proposed start of the second column: the first non-space character after the
/// first run of three spaces (or the line's last character); 0 when there is no run.
///   'OS2\UTIL      Utilities for OS/2' => 15;  'a  b c' => 0
std::uint16_t ProposeSecondColumn(std::string_view sample);
/// Characters 1 .. column - 1 of a columns line (empty for column 0 or 1).
ShortString FirstColumn(std::string_view line, std::uint16_t column);
/// Character `column` to the end of a columns line (the whole line for column 0 or 1).
ShortString SecondColumn(std::string_view line, std::uint16_t column);
/// A directory field as the run uses it: "/" (of lists made on Unix) read as "\", and
/// a run of separators at its end made one.
///   'source/' => 'source\';  'os2/util//' => 'os2\util\';  'OS2\UTIL' => 'OS2\UTIL'
ShortString DirectoryField(std::string_view field);
/// A Nightowl directory field as a directory name: characters 4 to 7, padded in front
/// with "0" and cut to 3, then "a".  'DIR001' => '001a';  'DIR12' => '012a';  'DIR' => '000a'
ShortString NightowlDirName(std::string_view field);

}  // namespace cw::cordwain
