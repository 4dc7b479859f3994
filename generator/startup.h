// The generator's start-up: the support library, the console, the font's exit action,
// the program's banner, the font check and the scratch-file name.
#pragma once

#include <string>

#include "generator/cd_settings.h"

namespace cw::cordwain {

/// The program's own banner lines, written before the dialogue.
///   => 'CORDWAIN 1.0.0 - Maximus file areas from a CD-ROM master list', ...
std::string ProgramBanner();

/// Runs the start-up steps in their order; afterwards the dialogue can begin.
void StartUp(int argc, char** argv, RunState& run);

}  // namespace cw::cordwain
