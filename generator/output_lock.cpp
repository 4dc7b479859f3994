#include "generator/output_lock.h"

#include <cerrno>

#include "generator/staged_outputs.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/runtime.h"

namespace cw::cordwain {

void LockOutputDirectory(const ShortString& outputDir) {
  const std::string dir = outputDir.str();
  const std::string name = dir + kLockFileName;
  long holder = 0;
  std::string refusal;
  int code = host::LockDirectory(dir, kLockFileName, &holder, &refusal);
  if (code == host::kLockViolation) {
    std::string other = holder > 0 ? "another run of cordwain (process " + std::to_string(holder) + ")"
                                   : "another run of cordwain";
    RunErrorSaying(other + " is writing into the output directory " + dir + " (it holds " + name +
                       "); this run stops before writing anything",
                   code);
  }
  if (!refusal.empty()) {
    RunErrorSaying(name + " (" + host::MapPath(name).path + ") is " + refusal +
                       ", not a lock file that an earlier run left; this run stops before writing anything",
                   code);
  }
  if (code != 0) {
    NoteFailure(FileOperation::kCreate, name, code, errno);
    RunError(code);
  }
  // The file is removed while the lock is still held (the directory's lock ends only
  // with the process), so that no other run can find it and take it for a killed one's.
  std::size_t onSignal = host::RemoveOnSignal(name);
  InstallExitAction([name, onSignal] {
    host::KeepOnSignal(onSignal);
    host::RemoveFile(name);
  });
  TakeOverOutputDirectory(dir);
}

long OtherRunHoldingLock(const std::string& hostOutputDir) { return host::LockHolderOf(hostOutputDir, kLockFileName); }

}  // namespace cw::cordwain
