// The converter's run-wide options and where they come from: the switches and the
// line format typed on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/short_string.h"

namespace quillon {

/// The line format used when the command line holds no double quote.
inline constexpr std::string_view kDefaultLineFormat = "[lightmagenta]%N:10 [gray]... [cyan]%D";

/// A switch word is looked at over no more than this many characters.
inline constexpr std::size_t kSwitchWordMax = 81;

/// One record for the run: the switches, the dialect seen and the line format.
struct ConverterOptions {
  bool withAccess = false;         // /A: access guards in front of every line
  bool sorted = false;             // a word beginning with /S
  bool sortByDescription = false;  // /SD: the sort key is the description
  bool messageAreas = false;       // /MSG: message areas instead of file areas
  bool acsDialect = false;         // set once a 3.xx area body has been read; never cleared
  cw::ShortString lineFormat{kDefaultLineFormat};
  // Wanted areas found so far (shown on the console). Held wider than the 16 bits of the
  // DOS and OS/2 builds, so that a control file of more than 32767 areas does not count
  // negative.
  std::int32_t areaCount = 0;
};

/// The value of `switchText` among the space-separated words of `argumentText`: the rest
/// of the first word that begins with it (ASCII case ignored), "+" when nothing follows,
/// empty when no word begins with it; upper-cased when asked.
///   ('a.ctl b.mec /sd', '/S', yes) => 'D';  ('a /A', '/A', yes) => '+';  ('a b', '/A', yes) => ''
///   ('x /Ax /A', '/A', yes) => 'X' (the first matching word wins)
cw::ShortString FindSwitch(std::string_view argumentText, std::string_view switchText, bool upperCaseValue);

/// The options typed after the two file names: the arguments from the third on, joined
/// and quoted as in the argument text, and not cut at 255 (`cw::WholeArgumentText`). The file names take no part in the switch
/// lookup or the format. On DOS a name never began with "/"; on Linux an absolute path
/// does, and '/srv/bbs/a.ctl' turned sorting on and '/apps/x.mec' guards off.
///   /srv/a.ctl /apps/b.mec /A %N %D => '/A "%N %D"'
std::string ProgramOptionText();

/// `FindSwitch` over the program's options (`ProgramOptionText`).
cw::ShortString FindSwitch(std::string_view switchText, bool upperCaseValue);

/// Sets withAccess, sorted, sortByDescription and messageAreas from the words of
/// `argumentText`, and areaCount 0 and acsDialect false.
void ReadSwitches(std::string_view argumentText, ConverterOptions& options);

/// `ReadSwitches` over the program's options (`ProgramOptionText`).
void ReadSwitches(ConverterOptions& options);

/// The line format of an argument text: from the first double quote on, trailing spaces
/// and one closing quote removed; the default when there is no double quote.
///   'a b "%N %D"' => '%N %D';  'a b ""' => '';  'a b "%N" /A' => '%N" /A';  'a b' => default
cw::ShortString LineFormatFrom(std::string_view argumentText);

/// The line format of the program's options (`ProgramOptionText`), not cut before it is
/// read. The DOS and OS/2 builds took it from the argument text cut at 255, which a DOS
/// command line never reached; two long Linux paths can pass it, and the format typed
/// after them must not be lost. A double quote in a file name does not start it.
cw::ShortString ProgramLineFormat();

}  // namespace quillon
