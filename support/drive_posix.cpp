#include "support/drive_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <algorithm>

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

/// Keeps the descriptor `f` (or the errno of its failed open) only when it is a
/// regular file. Opened with O_NONBLOCK, so that a FIFO swapped in behind our back
/// cannot hang the open; on a regular file the flag changes nothing (reads and writes of
/// one always block), so it stays set.
int KeepRegular(int f, int openErr, int* fd, std::uint64_t* size) {
  if (f < 0) return openErr;
  struct stat st {};
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(f);
    return EACCES;
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  *fd = f;
  return 0;
}

int OpenRegular(HostDirectoryDrive::At at, int flags, int* fd, std::uint64_t* size = nullptr) {
  int f = openat(at.dirFd, at.name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  return KeepRegular(f, errno, fd, size);
}

/// The components of a relative or absolute path, in order ("" and "." left out).
void PushComponents(std::string_view path, std::vector<std::string>* reversed) {
  // Kept reversed, so that the next component is taken from the back.
  std::vector<std::string> comps;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(start, end - start);
    if (!c.empty() && c != ".") comps.emplace_back(c);
    start = end + 1;
  }
  reversed->insert(reversed->end(), comps.rbegin(), comps.rend());
}

/// The part of absolute path `path` below `root` ("" for the root itself); false when
/// it is not there.
bool BelowRoot(std::string_view path, std::string_view root, std::string_view* inside) {
  if (!Within(path, root)) return false;
  *inside = root == "/" ? path.substr(1) : path.substr(std::min(path.size(), root.size() + 1));
  return true;
}

/// The errors of openat2 that a walk by descriptors settles: an absolute link (which may
/// lead back onto the drive), a loop or O_NOFOLLOW at a link, a ".." the kernel could not
/// vouch for while something on the system was renamed (EAGAIN), and a kernel without it.
bool WalkSettles(int err) {
  return err == EXDEV || err == ELOOP || err == EAGAIN || err == ENOSYS || err == EPERM || err == E2BIG;
}

constexpr int kMaxLinks = 40;  // as the kernel's own limit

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

int HostDirectoryDrive::OpenHeld(const std::string& path, int flags, int* fd) {
  At at = Anchor(path);
  if (real_ == "/" || at.dirFd == AT_FDCWD) {
    // The drive holds every target, or the name is not below its root at all.
    int f = openat(at.dirFd, at.name, flags | O_CLOEXEC);
    if (f < 0) return errno;
    *fd = f;
    return 0;
  }
  // One call: the kernel walks the name from the open root and refuses any step above
  // it. A link with an absolute target is refused too, even one that leads back onto
  // the drive: that case (and a kernel without openat2) is settled by the walk.
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long f = syscall(SYS_openat2, at.dirFd, at.name, &how, sizeof how);
  if (f >= 0) {
    *fd = static_cast<int>(f);
    return 0;
  }
  int err = errno;
  if (!WalkSettles(err)) return err;
  return WalkHeld(at.name, flags, fd);
}

int HostDirectoryDrive::WalkHeld(std::string_view rel, int flags, int* fd) {
  std::vector<int> dirs;  // the directories opened below the root, innermost last
  auto top = [&] { return dirs.empty() ? rootFd_ : dirs.back(); };
  auto done = [&](int err) {
    for (int d : dirs) close(d);
    return err;
  };
  std::vector<std::string> rest;  // reversed: the next component is at the back
  PushComponents(rel, &rest);
  const bool followLast = (flags & O_NOFOLLOW) == 0;
  int links = 0;
  while (!rest.empty()) {
    std::string comp = std::move(rest.back());
    rest.pop_back();
    if (comp == "..") {
      if (dirs.empty()) return done(EXDEV);  // above the drive's root
      close(dirs.back());
      dirs.pop_back();
      continue;
    }
    const bool last = rest.empty();
    struct stat st {};
    if (fstatat(top(), comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return done(errno);
    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      if (++links > kMaxLinks) return done(ELOOP);
      char target[PATH_MAX];
      ssize_t n = readlinkat(top(), comp.c_str(), target, sizeof target);
      if (n < 0 && errno == EINVAL) {
        // No link any more: swapped since the fstatat. The name is looked at again.
        rest.push_back(std::move(comp));
        continue;
      }
      if (n < 0) return done(errno);
      if (static_cast<std::size_t>(n) >= sizeof target) return done(ENAMETOOLONG);
      std::string_view t(target, static_cast<std::size_t>(n));
      if (!t.empty() && t[0] == '/') {
        // An absolute target is on the drive only when it names a place below its root,
        // by the root's own name or by its real path.
        std::string_view inside;
        if (!BelowRoot(t, real_, &inside) && !BelowRoot(t, root_, &inside)) return done(EXDEV);
        for (int d : dirs) close(d);
        dirs.clear();
        t = inside;
      }
      PushComponents(t, &rest);
      continue;
    }
    if (!last) {
      // O_NOFOLLOW: a directory swapped for a link since the fstatat is refused, not followed.
      int d = openat(top(), comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (d < 0) return done(errno == ELOOP ? EXDEV : errno);
      dirs.push_back(d);
      continue;
    }
    int f = openat(top(), comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    done(0);
    if (f < 0) return followLast && err == ELOOP ? EXDEV : err;
    if ((flags & O_PATH) && followLast) {
      // O_PATH with O_NOFOLLOW opens a link itself: one swapped in since the fstatat.
      struct stat now {};
      if (fstat(f, &now) != 0 || S_ISLNK(now.st_mode)) {
        close(f);
        return EXDEV;
      }
    }
    *fd = f;
    return 0;
  }
  // The name ends at a directory reached by ".." or a link (or is the root itself).
  int f = openat(top(), ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC);
  int err = errno;
  done(0);
  if (f < 0) return err;
  *fd = f;
  return 0;
}

int HostDirectoryDrive::OpenDirectory(const std::string& path, int* fd) {
  return OpenHeld(path, O_RDONLY | O_DIRECTORY, fd);
}

int HostDirectoryDrive::ListOpen(int dirFd, std::vector<std::string>* names) {
  // getdents64 on our own descriptor: a DIR stream would take it over and close it.
  if (lseek(dirFd, 0, SEEK_SET) < 0) return errno;
  CountListing();
  names->clear();
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    long n = syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOENT) return 0;  // removed while open: empty, as readdir gives it
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      std::string_view name(buffer + at + 19);
      if (name != "." && name != "..") names->emplace_back(name);
      at += length;
    }
  }
}

int HostDirectoryDrive::StatIn(int dirFd, const std::string& dir, const std::string& name, NodeStatus* out) {
  struct stat st {};
  CountStat();
  // One name in an open directory: no link on the way, only the name itself may be one.
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    *out = NodeOf(st);
    return 0;
  }
  int err = StatHeld(dir == "/" ? "/" + name : dir + "/" + name, out);
  out->isLink = true;
  return err;
}

int HostDirectoryDrive::StatHeld(const std::string& path, NodeStatus* out) {
  int f = -1;
  if (int err = OpenHeld(path, O_PATH, &f)) return err;
  struct stat st {};
  CountStat();
  int err = fstat(f, &st) == 0 ? 0 : errno;
  close(f);
  if (err == 0) *out = NodeOf(st);
  return err;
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
  int f = -1;
  int err = OpenHeld(path, O_RDONLY | O_NONBLOCK, &f);
  return KeepRegular(err ? -1 : f, err, fd, size);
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
  if (Anchor(hostPath).dirFd == AT_FDCWD) return RealPathWithin(hostPath, real_);
  int fd = -1;
  if (OpenHeld(hostPath, O_PATH, &fd) != 0) return false;
  close(fd);
  return true;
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

namespace {

long ReadDescriptor(int fd, void* buffer, std::size_t n) {
  for (;;) {
    ssize_t k = read(fd, buffer, n);
    if (k >= 0) return static_cast<long>(k);
    if (errno != EINTR) return -errno;
  }
}

int SeekDescriptor(int fd, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EACCES;
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int CloseDescriptor(int fd) {
  // Linux releases the descriptor even when close reports EINTR; never close twice.
  return close(fd) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace

const FileMethods& DescriptorMethods() {
  static constexpr FileMethods kMethods{ReadDescriptor, SeekDescriptor, CloseDescriptor};
  return kMethods;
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
