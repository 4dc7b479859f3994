// The set-up dialogue: the questions that fill CdSettings, in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/master_list.h"
#include "support/short_string.h"

namespace cw::cordwain {

/// Asks every question from the control-file version to the extra statements and gives
/// the answers; the master list is opened as `masterList` on the way, standing at its
/// first record. Quitting at the CD-type menu ends the program (exit code 0).
CdSettings RunDialogue(TextFile& masterList);

/// A drive answer cut after its first colon: 'D:\' => 'D:';  'x' => '';  'CD:' => 'CD:'
ShortString CutAtColon(std::string_view answer);
/// True for a cut answer the drive question accepts: ends with ":" and holds no "\".
///   'D:' => true;  '' => false;  '\\SERVER\CD:' => false
bool IsDriveAnswer(std::string_view drive);
/// The start number as stored: 0 => 1; 65001 => 65000; 500 => 500.
std::uint16_t ClampStartNumber(std::uint16_t typed);
/// One line of the CD-type menu: the layout word at column 22, the field names at 37
/// and, for the columns layouts, the last field name at 60.
///   So Much => '4) "So Much"         CSV            Dirname,Description'
std::string CdTypeMenuLine(const CdLayout& layout);

}  // namespace cw::cordwain
