// A drive whose root is a host directory: the first kind of drive of the host layer.
// The drive holds its root open, so that every name on it is looked up from there
// (a root 40 directories deep costs nothing per call), and it alone decides whether a
// name leaves it through a symbolic link. Only the POSIX files include this header.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace cw::host {

/// A host directory as the root of a drive.
class HostDirectoryDrive {
 public:
  /// `root` absolute and lexically normal (no trailing "/"); `real` the same with its
  /// links resolved.
  HostDirectoryDrive(std::string root, std::string real);
  ~HostDirectoryDrive();
  HostDirectoryDrive(const HostDirectoryDrive&) = delete;
  HostDirectoryDrive& operator=(const HostDirectoryDrive&) = delete;

  const std::string& Root() const { return root_; }
  const std::string& RealRoot() const { return real_; }

  /// A host path as a directory descriptor and a name relative to it: below this drive's
  /// root, the open root and the rest ("." for the root itself); else AT_FDCWD and the
  /// path as it is.
  struct At {
    int dirFd;
    const char* name;
  };
  At Anchor(const std::string& hostPath) const;

  /// True when the host path `hostPath` below the root, every link on the way and at its
  /// end followed, stays on the drive. A directory's answer is kept: a drive's
  /// directories do not move while the program runs.
  bool HoldsDirectory(const std::string& hostPath);
  /// The same for a name that is itself a link (never kept).
  bool Holds(const std::string& hostPath) const;

 private:
  std::string root_;
  std::string real_;
  int rootFd_ = -1;
  std::unordered_map<std::string, bool> heldDirs_;
};

/// The drive whose root holds host path `path` (the longest such root), or null.
HostDirectoryDrive* DriveHolding(const std::string& path);
/// The drive with this root, made on first use.
HostDirectoryDrive& DriveAt(const std::string& root, const std::string& real);
/// Closes every drive (the tests' fresh start).
void CloseDrives();

}  // namespace cw::host
