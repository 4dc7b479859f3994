// One run at a time in an output directory. Two runs writing the same names would leave
// one run's control file beside the other's lists; the run takes a lock there before it
// writes anything, and a second run stops at once.
#pragma once

#include <string>

#include "generator/staged_outputs.h"
#include "support/short_string.h"

namespace cw::cordwain {

/// Locks the output directory (made before) for the rest of the run: an exclusive lock
/// (flock) on the directory itself, then the lock file made new there (never over a
/// file, never through a link) holding the run's process id; the file is removed when
/// the run ends, by any exit or a signal. When another run holds the lock, stops with
/// error 33 and a line naming the directory and that run's process id. A lock file left
/// by a killed run is taken over; anything else at its name (a link, a file with more
/// than one name, a file holding other text) stops the run with error 5 and a line
/// saying what is there. Then finishes an earlier run's cut-short commit and removes the
/// temporary files of runs that are gone (`TakeOverOutputDirectory`).
void LockOutputDirectory(const ShortString& outputDir);

/// The process id of a live run that holds the lock of the output directory at this
/// host path, or 0 when none does (also when the directory or its lock does not exist).
/// A run that holds the lock and has not written its id within a second gives -1.
long OtherRunHoldingLock(const std::string& hostOutputDir);

}  // namespace cw::cordwain
