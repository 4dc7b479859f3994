// Text from the CD on the sysop's console. Master lists, file lists and directory names
// come from strangers; a control byte among them (ESC starting a terminal sequence, BEL,
// a CR that overwrites the line) would act on the terminal instead of being seen, so
// the console shows each one as a caret and a letter. The output files keep the bytes.
#pragma once

#include <string>
#include <string_view>

#include "support/console_text.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// The one display of text from the CD on the console (support/console_text.h), which
/// quillon and the run-time error report use too.
using cw::ShownOnConsole;

/// Writes `line` and CR LF to `file`, unchecked; on the console, as `ShownOnConsole`
/// shows it.
void PutLine(TextFile& file, std::string_view line);

}  // namespace cw::cordwain
