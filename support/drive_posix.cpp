#include "support/drive_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "support/host_faults.h"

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

/// Opens with O_NONBLOCK, so that a FIFO swapped in behind our back cannot hang the
/// open, and keeps the descriptor only when it is a regular file; on one the flag
/// changes nothing (reads and writes of a regular file always block), so it stays set.
int OpenRegular(HostDirectoryDrive::At at, int flags, int* fd, std::uint64_t* size = nullptr) {
  int f = openat(at.dirFd, at.name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (f < 0) return errno;
  struct stat st {};
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(f);
    return EACCES;
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  *fd = f;
  return 0;
}

}  // namespace

NodeStatus NodeOf(const struct stat& st) {
  NodeStatus n;
  n.file.kind = S_ISDIR(st.st_mode)   ? FileStatus::Kind::kDirectory
                : S_ISREG(st.st_mode) ? FileStatus::Kind::kRegular
                                      : FileStatus::Kind::kOther;
  n.file.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  n.file.size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
  n.file.modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
  n.isLink = S_ISLNK(st.st_mode);
  n.device = static_cast<std::uint64_t>(st.st_dev);
  n.inode = static_cast<std::uint64_t>(st.st_ino);
  n.changeStamp = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  return n;
}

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

int HostDirectoryDrive::List(const std::string& dir, std::vector<std::string>* names) {
  At at = Anchor(dir);
  int fd = openat(at.dirFd, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The entries are read straight from the descriptor: fdopendir would stat it and
  // check its flags with two fcntl calls again, for every directory of a large CD.
  CountListing();
  names->clear();
  alignas(8) char buf[32768];
  int err = 0;
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A directory removed while open reads as empty, as readdir gives it.
      if (n < 0 && errno != ENOENT) err = errno;
      break;
    }
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
      std::string_view name = e->d_name;
      if (name != "." && name != "..") names->emplace_back(name);
      off += e->d_reclen;
    }
  }
  close(fd);
  return err;
}

int HostDirectoryDrive::StatName(const std::string& path, NodeStatus* out) {
  At at = Anchor(path);
  struct stat st {};
  CountStat();
  if (fstatat(at.dirFd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *out = NodeOf(st);
  return 0;
}

int HostDirectoryDrive::Stat(const std::string& path, NodeStatus* out) {
  if (int err = StatName(path, out)) return err;
  if (!out->isLink) return 0;
  At at = Anchor(path);
  struct stat st {};
  CountStat();
  if (fstatat(at.dirFd, at.name, &st, 0) != 0) return errno;
  *out = NodeOf(st);
  out->isLink = true;
  return 0;
}

int HostDirectoryDrive::OpenRead(const std::string& path, int* fd, std::uint64_t* size) {
  return OpenRegular(Anchor(path), O_RDONLY, fd, size);
}

int HostDirectoryDrive::Create(const std::string& path, int* fd) {
  return OpenRegular(Anchor(path), O_WRONLY | O_CREAT | O_TRUNC, fd);
}

int HostDirectoryDrive::CreateNew(const std::string& path, int* fd) {
  At at = Anchor(path);
  int f = openat(at.dirFd, at.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (f < 0) return errno;
  *fd = f;
  return 0;
}

int HostDirectoryDrive::Remove(const std::string& path) {
  At at = Anchor(path);
  return unlinkat(at.dirFd, at.name, 0) == 0 ? 0 : errno;
}

int HostDirectoryDrive::Rename(const std::string& from, const std::string& to) {
  At a = Anchor(from);
  At b = Anchor(to);
  return renameat(a.dirFd, a.name, b.dirFd, b.name) == 0 ? 0 : errno;
}

int HostDirectoryDrive::MakeDirectory(const std::string& path) {
  At at = Anchor(path);
  return mkdirat(at.dirFd, at.name, 0777) == 0 ? 0 : errno;
}

bool HostDirectoryDrive::Holds(const std::string& hostPath) {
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

HostDirectoryDrive& DriveFor(const std::string& path) {
  HostDirectoryDrive* best = nullptr;
  for (auto& [root, drive] : g_drives) {
    if (Within(path, root) && (!best || root.size() > best->Root().size())) best = drive.get();
  }
  static HostDirectoryDrive hostRoot("/", "/");
  return best ? *best : hostRoot;
}

HostDirectoryDrive& DriveAt(const std::string& root, const std::string& real) {
  auto& d = g_drives[root];
  if (!d || d->RealRoot() != real) d = std::make_unique<HostDirectoryDrive>(root, real);
  return *d;
}

void CloseDrives() { g_drives.clear(); }

}  // namespace cw::host
