// The preview of the first area and the run over every master-list record.
#pragma once

namespace cw::cordwain {

/// Exit code of a run that wrote not one area (every directory rejected, or a master
/// list without records): its outputs are in place, DIRS.BAD says why.
inline constexpr int kExitNoArea = 9;

/// Shows the first area, asks "Continue with these settings" and, on Yes, makes every
/// output; ends the program (exit code 0, `kExitNoArea`, or a run-time error).
[[noreturn]] void PreviewAndRun();

}  // namespace cw::cordwain
