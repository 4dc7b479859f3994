// The area control file: its header, one area definition per master-list record in the
// 2.xx ("Area" ... "End Area") or 3.xx ("FileArea" ... "End FileArea") dialect, the
// division end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/master_list.h"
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
void WriteControlHeader(TextFile& file, std::string_view note, const CdSettings& s);

/// What becomes of an area's list when its definition is written.
enum class ListMode {
  kRead,       // read (for FILELIST.TXT and the summary, or only to see that it is there)
  kCopied,     // read and copied beside the control file; the definition names the copy
  kNamed,      // not looked at (the preview, the second control file): the CD's list named
  kNamedCopy,  // not looked at, as kNamed, but the definition names the copy
};

/// How one area's definition is written.
struct AreaWriting {
  ListMode list = ListMode::kRead;
  bool offline = false;       // 2.xx offline ROM: downloads from the output directory
  bool feedFileList = false;  // the list goes into FILELIST.TXT and FILELIST.SUM
  bool menuLine = false;      // a line for the area list
};

/// Writes the definition of the area of `record` when its list is usable; false for a
/// bad directory (then logged in DIRS.BAD: "No Directory" when the CD has no such
/// directory, else "No Files").
bool WriteAreaDefinition(TextFile& file, const MasterRecord& record, std::uint16_t areaNumber,
                         const AreaWriting& how, const CdSettings& s, RunState& run);

/// Writes "FileDivisionEnd" for 3.xx with tree definitions; nothing otherwise.
void WriteDivisionEnd(TextFile& file, const CdSettings& s);

}  // namespace cw::cordwain
