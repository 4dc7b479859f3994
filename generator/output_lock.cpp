#include "generator/output_lock.h"

#include <cerrno>

#include "generator/cd_settings.h"
#include "support/host.h"
#include "support/runtime.h"

namespace cw::cordwain {

void LockOutputDirectory() {
  const std::string dir = Settings().outputDir.str();
  const std::string name = dir + kLockFileName;
  long holder = 0;
  int code = host::LockFile(name, &holder);
  if (code == host::kLockViolation) {
    std::string other = holder > 0 ? "another run of cordwain (process " + std::to_string(holder) + ")"
                                   : "another run of cordwain";
    RunErrorSaying(other + " is writing into the output directory " + dir + " (it holds " + name +
                       "); this run stops before writing anything",
                   code);
  }
  if (code != 0) {
    NoteFailure(FileOperation::kCreate, name, code, errno);
    RunError(code);
  }
  // Removed while the lock is still held: a run that opened the file just before locks
  // one no longer at the name, which the host layer notices, and then makes its own.
  std::size_t onSignal = host::RemoveOnSignal(name);
  InstallExitAction([name, onSignal] {
    host::KeepOnSignal(onSignal);
    host::RemoveFile(name);
  });
}

}  // namespace cw::cordwain
