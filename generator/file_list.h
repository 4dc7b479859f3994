// The file-list builder: each area's Files.BBS-style list is read once and, as the
// answers ask, copied beside the control file with size and date inserted, added to
// FILELIST.TXT under a boxed block-letter heading, summed up in FILELIST.SUM, or built
// from the directory itself when the CD has no usable list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "support/host.h"
#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// Longest list line kept; the rest of a longer line is skipped.
inline constexpr std::size_t kListLineMax = 8200;

/// The area whose list is read.
struct Area {
  ShortString numberText;   // '007'
  ShortString cdDir;        // its directory on the CD: 'D:\GAMES\'
  ShortString listPath;     // the list read
  ShortString description;
  ShortString copyName;     // the list's copy beside the control file
};

/// Whether the list is copied beside the control file.
enum class ListCopy { kNone, kMade };
/// Whether the list's files go into FILELIST.TXT and FILELIST.SUM.
enum class FileListFeed { kNone, kFed };

/// Reads the area's list and writes what `copy` and `feed` ask for; true when a list (the
/// CD's own or one built from `area.cdDir`) was read completely. No list is built when
/// `area.cdDir` is no directory on the CD.
bool ProcessFileList(const Area& area, ListCopy copy, FileListFeed feed, const CdSettings& s, RunState& run);

/// Whether a list line's first word (the text before its first space) can name a file:
/// it holds no wildcard, none of the characters a name cannot hold and no control byte,
/// and at least one letter or digit (a code page 437 letter counts as a letter).
///   'A.ZIP' => true;  '*' => false;  'ACLI*.LZH' => false;  '====' => false;  '+----+' => false
bool CanNameAFile(std::string_view word);

/// Whether a list line is a file entry: not empty, not led by a space or "-", and its
/// first word can name a file and does not end with "/" or "\" (a folder).
///   'A.ZIP  Game' => true;  ' more' => false;  '****' => false;  'fortra77/  folder' => false
bool IsFileEntry(std::string_view line);

/// Whether `text` begins with a size and a date, as lists that carry their own give
/// them after each name: a number (perhaps with "," or "." thousands marks, perhaps
/// with a k, K or M after it), spaces, and a date of day, month and year in any of the
/// usual orders, with "-", "/" or "." between them, or as dd-Mon-yy; the date ends
/// the text or a space follows it.
///   '36584 21-Sep-92  [0] AutoCLI' => true;  '1,234K 1995/03/05' => true;
///   '1993 calendar' => false;  '1-800 extenders' => false
bool BeginsWithSizeAndDate(std::string_view text);

/// What `ProcessListLine` works on: the enclosing list's outputs and counts.
struct ListContext {
  bool copy = false;
  bool feedFileList = false;
  // Set at the first file entry that already carries a size and a date.
  bool carriesSizeDate = false;
  std::string cdDir;
  // The CD directory, opened at the first listed file whose size and date are looked up
  // and kept for the rest of the list.
  host::DirectoryHandle cdDirectory;
  int cdDirectoryCode = -1;  // -1 until it is opened
  std::int32_t fileCount = 0;
  TextFile* copyFile = nullptr;
};

/// Handles one list line: counts a file entry (in the list and in `run`), inserts size
/// and date when `insertSizeDate` (not where the entry carries its own), writes it.
///   'A.ZIP  Game' => 'A.ZIP  ' + 20 characters of size and date + 'Game'
///   'A.ZIP  36584 21-Sep-92  Game' => unchanged, counted
void ProcessListLine(std::string& line, ListContext& context, bool insertSizeDate, RunState& run);

/// Characters `FormatSizeDate` gives for a file that exists.
inline constexpr std::size_t kSizeDateWidth = 20;

/// Size right-aligned in 10, a space, the date as DD-MM-YY and a space; empty when no
/// file has that name. A path holding "*" or "?" is never expanded: it names no file.
///   123456 bytes of 5 March 1995 => '    123456 05-03-95 '
std::string FormatSizeDate(std::string_view path);
/// The same for the file `name` of the list's CD directory, looked up in it as that one
/// name (never as a pattern).
std::string FormatSizeDate(ListContext& context, std::string_view name);

/// Whether `cdDir` ('D:\OS2\UTIL\') is a directory on its drive. Only its plain absence
/// (or a file in its place) makes it false; a directory the host cannot read counts.
bool CdDirectoryExists(std::string_view cdDir);

/// Two digits: 5 => '05', 1995 => '95', 2003 => '03'.
std::string TwoDigits(int n);

/// What `BuildMissingList` did: whether it made the scratch file (then removed on a
/// signal under number `onSignal`, and the caller deletes it) and listed a file in it.
struct BuiltList {
  bool made = false;
  bool listed = false;
  std::size_t onSignal = 0;
};

/// Writes the directory's plain files, one name and a space per line, into a new
/// scratch file in `SortKey` order. The scratch file is made new in the directory of
/// `scratchName` (under the first name from the clock not taken), else in the working
/// directory, else in the output directory of `s`, and `scratchName` then names it. A name the
/// BBS cannot list (holding CR, LF, Ctrl-Z, a space or a wildcard, or one that is no
/// file entry: '----', '-x', 'a|b') is left out and logged in DIRS.BAD under area
/// `numberText` with the reason. With `cordwain --diz` an archive's
/// own description follows its name (descriptions.h).
BuiltList BuildMissingList(std::string& scratchName, const ShortString& cdDir, const ShortString& numberText,
                           const CdSettings& s, RunState& run);

/// The FILELIST.TXT box of an area: six lines of 78 code page 437 characters.
std::array<std::string, 6> FileListBox(const ShortString& name, const ShortString& description);

/// The FILELIST.SUM line of an area: name in 10, description dotted to 50, count in 8.
std::string SummaryLine(const ShortString& name, const ShortString& description, std::int32_t fileCount);

}  // namespace cw::cordwain
