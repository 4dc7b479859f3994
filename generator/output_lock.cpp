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

// ---------------------------------------------------------------------------------------
// The look at another run's lock, made when the output directory is answered.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace cw::cordwain {

long OtherRunHoldingLock(const std::string& hostOutputDir) {
  std::string name = hostOutputDir;
  if (name.empty() || name.back() != '/') name += '/';
  name += kLockFileName;
  // Never through a link, and without waiting on a FIFO left at the name.
  int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  long holder = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      char text[32] = {};
      ssize_t n = pread(fd, text, sizeof text - 1, 0);
      holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
      // Held, by a run that has not written its id yet.
      if (holder <= 0) holder = -1;
    }
  }
  // A lock taken here is given back at once by the close.
  close(fd);
  return holder;
}

}  // namespace cw::cordwain
