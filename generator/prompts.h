// The three kinds of question of the generator's dialogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/short_string.h"

namespace cw::cordwain {

/// Writes Prompt + " (Y/N)?" and waits for Y or N (any case); other keys are ignored.
bool ReadYesNo(std::string_view prompt);
/// Writes Prompt and reads lines (cut at 20) until one is a whole number; its low 16 bits.
std::uint16_t ReadNumber(std::string_view prompt);
/// Writes "[Default] " when Default is not empty and reads a line; Default when empty.
ShortString ReadTextDefault(const ShortString& defaultText);
/// The number conversion of ReadNumber: ' 12' => 12, '$1F' => 31, '12 ' => none.
std::optional<std::int32_t> ConvertNumber(std::string_view text);

}  // namespace cw::cordwain
