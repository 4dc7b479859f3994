// Tree definitions that group a CD's areas, and the area-list menu source QUILLON.MEC.
#pragma once

#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// The prefix without its trailing characters that are not ASCII letters or digits.
///   'CD.' => 'CD';  'OS2_' => 'OS2';  '1-' => '1';  '.-' => ''
ShortString TreeGroupName(std::string_view prefix);

/// Writes the definition lines of the group `TreeGroupName(s.areaPrefix)` (2.xx menu and
/// gateway area, or the 3.xx "FileDivisionBegin"); `full` adds the Offline Tagger lines
/// and the 2.xx side files. Gives the group's name.
ShortString WriteTreeDefinitions(TextFile& file, bool full, const CdSettings& s);

/// Every "[" written twice, so that MECCA shows it instead of opening a token.
///   '[Games] [Demo]' => '[[Games] [[Demo]'
std::string DoubleBrackets(std::string_view text);

/// Appends '[lightmagenta]CD007 [gray]... [cyan]description' to the area list `areaList`.
void AppendAreaMenuLine(TextFile& areaList, const ShortString& numberText, const ShortString& description,
                        const CdSettings& s);

}  // namespace cw::cordwain
