// The preview of the first area and the run over every master-list record.
#pragma once

#include "generator/cd_settings.h"

namespace cw::cordwain {

/// Exit code of a run that wrote not one area (every directory rejected, or a master
/// list without records): its outputs are in place, DIRS.BAD says why.
inline constexpr int kExitNoArea = 9;

/// Shows the first area of the master list open in `run`, asks "Continue with these
/// settings" and, on Yes, makes every output as the answers `s` say; ends the program
/// (exit code 0, `kExitNoArea`, or a run-time error).
[[noreturn]] void PreviewAndRun(const CdSettings& s, RunState& run);

}  // namespace cw::cordwain
