// The preview of the first area and the run over every master-list record.
#pragma once

namespace cw::cordwain {

/// Shows the first area, asks "Continue with these settings" and, on Yes, makes every
/// output; ends the program (exit code 0, or a run-time error).
[[noreturn]] void PreviewAndRun();

}  // namespace cw::cordwain
