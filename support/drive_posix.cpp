#include "support/drive_posix.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

namespace cw::host {
namespace {

bool Within(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.substr(0, root.size()) == root &&
                          path[root.size()] == '/');
}

bool RealPathWithin(const std::string& path, const std::string& root) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) && Within(buf, root);
}

std::map<std::string, std::unique_ptr<HostDirectoryDrive>> g_drives;  // by root

}  // namespace

HostDirectoryDrive::HostDirectoryDrive(std::string root, std::string real)
    : root_(std::move(root)), real_(std::move(real)) {
  // The drive C at "/" gains nothing from a descriptor: its names are absolute anyway.
  if (root_ != "/") rootFd_ = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

HostDirectoryDrive::~HostDirectoryDrive() {
  if (rootFd_ >= 0) close(rootFd_);
}

HostDirectoryDrive::At HostDirectoryDrive::Anchor(const std::string& hostPath) const {
  if (rootFd_ < 0 || !Within(hostPath, root_)) return {AT_FDCWD, hostPath.c_str()};
  if (hostPath.size() == root_.size()) return {rootFd_, "."};
  return {rootFd_, hostPath.c_str() + root_.size() + 1};
}

bool HostDirectoryDrive::Holds(const std::string& hostPath) const {
  if (real_ == "/") return true;
  At at = Anchor(hostPath);
  if (at.dirFd != AT_FDCWD) {
    // The kernel walks the name from the open root and refuses any step above it. A link
    // with an absolute target is refused too, even one that leads back onto the drive:
    // that case (and a kernel without openat2) is settled by the real path.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, at.dirFd, at.name, &how, sizeof how);
    if (fd >= 0) {
      close(static_cast<int>(fd));
      return true;
    }
    if (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != ELOOP) return false;
  }
  return RealPathWithin(hostPath, real_);
}

bool HostDirectoryDrive::HoldsDirectory(const std::string& hostPath) {
  auto it = heldDirs_.find(hostPath);
  if (it != heldDirs_.end()) return it->second;
  constexpr std::size_t kMaxHeldDirs = 4096;
  if (heldDirs_.size() >= kMaxHeldDirs) heldDirs_.clear();
  bool held = Holds(hostPath);
  heldDirs_[hostPath] = held;
  return held;
}

HostDirectoryDrive* DriveHolding(const std::string& path) {
  HostDirectoryDrive* best = nullptr;
  for (auto& [root, drive] : g_drives) {
    if (Within(path, root) && (!best || root.size() > best->Root().size())) best = drive.get();
  }
  return best;
}

HostDirectoryDrive& DriveAt(const std::string& root, const std::string& real) {
  auto& d = g_drives[root];
  if (!d || d->RealRoot() != real) d = std::make_unique<HostDirectoryDrive>(root, real);
  return *d;
}

void CloseDrives() { g_drives.clear(); }

}  // namespace cw::host
