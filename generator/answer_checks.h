// Mistakes caught when they are typed, and the limits of the BBS's control-file compiler
// SILT warned about: nothing is asked again and no file changes; the sysop is told
// before the run what would stop it, or what SILT would refuse or misread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/master_list.h"
#include "support/short_string.h"

namespace cw::cordwain {


/// Why drive `drive` ('D:') cannot be the CD's, and the run-time code the run would
/// have stopped with; an empty reason when it can be (or is no drive letter):
///   not mapped => 'drive F: is not mapped; set DOS_DRIVE_F ...', 3;
///   DOS_DRIVE_D=/mnt/nosuch => 'DOS_DRIVE_D names /mnt/nosuch, which does not exist', 3;
///   an image that cannot be read => 'D: is not a readable CD image: ...', 100
struct AnswerProblem {
  std::string reason;
  int code = 0;
  bool stopsPipedAnswers = true;  // false: answers on standard input only get a warning
};
AnswerProblem CdDriveProblem(std::string_view drive);

/// Why the output directory cannot take the run's files, "" when it can: a missing
/// parent or a file in the way (3), a CD image's drive, the host's root or a directory
/// under /proc, /sys or /dev (5), another run's lock there (33); a directory that is not
/// writable (5) too, which answers on standard input are only warned of, as before.
///   => 'the output directory E:\CDROM\ cannot be used: its parent /srv/max does not exist'
AnswerProblem OutputDirectoryProblem(const ShortString& outputDir);

/// The warning for an extra statement that SILT 3 does not know inside a FileArea
/// (3.xx), "" for one it knows or for 2.xx:
///   'FileOverride' => 'Warning: SILT 3 knows no "FileOverride" statement in a FileArea ...'
std::string ExtraStatementWarning(std::uint8_t ctlVersion, std::string_view statement);

/// The defaults of the CD type, shown before "Accept defaults for this type of CD ?":
///   Hobbes on D: => 'The defaults: the master list D:\Dirs.TXT, 1 header line, columns
///   Dirname and Description.'
std::string CdTypeDefaults(const ShortString& drive, CdType type);

/// The warning when the master list's first header line names a directory that is on
/// the CD, so that it looks like a record the header count drops; "" otherwise. Reads
/// the list itself, not the run's open master list.
std::string HeaderLooksLikeRecordWarning(const CdSettings& s);

/// The line that says why the run could not write into the output directory, "" when it
/// could: 'The output directory E:\CDROM\ cannot be used: its parent /srv/max does not
/// exist; the run would stop there.'
std::string OutputDirectoryWarning(const ShortString& outputDir);

/// What SILT makes of an area prefix (3.xx): "" when nothing.
///   'HOB.' => a warning that '.' is refused in area names;  '' => the division warning
std::string PrefixWarning(std::uint8_t ctlVersion, std::string_view prefix);
/// What SILT makes of the ACS given to every area (3.xx): "" when nothing.
std::string AccessWarning(std::uint8_t ctlVersion, std::string_view access);
/// What SILT refuses or cuts in one written area (3.xx), "" when nothing:
///   ('HOB.001', 'Games; and more') => 'SILT refuses "." in an area name and cuts the
///   description at ";" (it keeps "Games")'
std::string AreaWarning(std::uint8_t ctlVersion, std::string_view areaName, std::string_view description);

/// Writes the warning line of the area just written, when it has one (a run step).
void WarnAboutArea(const CdSettings& s, std::uint16_t areaNumber, const ShortString& description);
/// Writes the output directory's warning again (the preview, before "Continue").
void WarnAboutOutputDirectory(const ShortString& outputDir);

}  // namespace cw::cordwain

namespace cw::cordwain {

/// Why a list copy's name would be cut at the 255 characters a name can hold (the
/// output directory, an area number of the pad size or of five digits, ".BBS"), naming
/// the answer that makes it too long; "" when it fits or no list is copied.
std::string CopyNameTooLong(const ShortString& outputDir, std::uint16_t padSize, bool copyLists);
/// Stops the run with error 3, before anything is written, when `CopyNameTooLong` says why.
void StopOnNamesTooLong(const CdSettings& s);

}  // namespace cw::cordwain
