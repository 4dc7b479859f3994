// One run at a time in an output directory. Two runs writing the same names would leave
// one run's control file beside the other's lists; the run takes a lock there before it
// writes anything, and a second run stops at once.
#pragma once

#include <string>

namespace cw::cordwain {

/// The lock file's name in the output directory.
inline constexpr const char* kLockFileName = "CORDWAIN.LCK";

/// Locks the output directory (made before) for the rest of the run: the lock file is
/// made there, never through a link, holds the run's process id, and is removed when the
/// run ends, by any exit or a signal. When another run holds it, stops with error 33
/// and a line naming the directory and that run's process id; a lock file that cannot
/// be made stops the run with the code of that failure.
void LockOutputDirectory();

}  // namespace cw::cordwain

namespace cw::cordwain {

/// The process id of a live run that holds the lock of the output directory at this
/// host path, or 0 when none does (also when the directory or its lock does not exist).
long OtherRunHoldingLock(const std::string& hostOutputDir);

}  // namespace cw::cordwain
