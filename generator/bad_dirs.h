// The bad-directory log DIRS.BAD: the areas that could not be made, the lists built
// for directories without one, and the names left out of those lists.
#pragma once

#include <cstdint>
#include <string_view>

#include "generator/cd_settings.h"
#include "support/short_string.h"

namespace cw::cordwain {

/// The area number filled with "0" on the left to `padSize` digits, never cut.
///   (7, 3) => '007';  (1234, 3) => '1234';  (7, 0) => '7'
ShortString AreaNumberText(std::uint16_t areaNumber, std::uint16_t padSize);

/// Appends 'Area 007:     No Files details' to the run's DIRS.BAD, creating it in
/// `outputDir` on first use.
void LogBadDirectory(RunState& run, const ShortString& outputDir, std::string_view numberText, std::string_view reason,
                     std::string_view details);

}  // namespace cw::cordwain
