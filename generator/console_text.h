// Text from the CD on the sysop's console. Master lists, file lists and directory names
// come from strangers; a control byte among them (ESC starting a terminal sequence, BEL,
// a CR that overwrites the line) would act on the terminal instead of being seen, so
// the console shows each one as a caret and a letter. The output files keep the bytes.
#pragma once

#include <string>
#include <string_view>

#include "support/text_file.h"

namespace cw::cordwain {

/// `text` with each control byte (0 to 31) shown as '^' and the byte plus 64, and DEL
/// as "^?"; every other byte as it is.  "A\x1b[8mB" => "A^[[8mB"
std::string ShownOnConsole(std::string_view text);

/// Writes `line` and CR LF to `file`, unchecked; on the console, as `ShownOnConsole`
/// shows it.
void PutLine(TextFile& file, std::string_view line);

}  // namespace cw::cordwain
