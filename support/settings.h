// The support library's start-up steps and the settings they fix.
//
// No configuration file is read: the settings store is created empty and stays empty.
#pragma once

#include <string>

namespace cw {

enum class ProgramKind { kGenerator, kConverter };

/// Runs the start-up steps in their order: system information (argv), the settings
/// store ("Unable to initialize INI file." and exit 8 when it cannot be made), the
/// temporary-directory setting and the file-handle-limit exit action, and for the
/// generator the country formats. Before them it makes exhausted memory run-time
/// error 203 and a write past the file-size limit a failed write (code 101).
void StartSupport(ProgramKind kind, int argc, char** argv);

}  // namespace cw
