// Mistakes caught when they are typed, and the limits of the BBS's control-file compiler
// SILT warned about: nothing is asked again and no file changes; the sysop is told
// before the run what would stop it, or what SILT would refuse or misread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/short_string.h"

namespace cw::cordwain {

/// ' Drive Z: is not mapped; set DOS_DRIVE_Z ...' for a name on a drive without a host
/// root (with a space in front, to follow a sentence), "" otherwise.
std::string UnmappedDriveAdvice(std::string_view name);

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
void WarnAboutArea(std::uint16_t areaNumber, const ShortString& description);
/// Writes the output directory's warning again (the preview, before "Continue").
void WarnAboutOutputDirectory();

}  // namespace cw::cordwain

namespace cw::cordwain {

/// Why a list copy's name would be cut at the 255 characters a name can hold (the
/// output directory, an area number of the pad size or of five digits, ".BBS"), naming
/// the answer that makes it too long; "" when it fits or no list is copied.
std::string CopyNameTooLong(const ShortString& outputDir, std::uint16_t padSize, bool copyLists);
/// Stops the run with error 3, before anything is written, when `CopyNameTooLong` says why.
void StopOnNamesTooLong();

}  // namespace cw::cordwain
