// A drive whose root is a host directory: the first kind of drive of the host layer.
// The drive holds its root open, so that every name on it is looked up from there
// (a root 40 directories deep costs nothing per call), and it alone decides whether a
// name leaves it through a symbolic link. Only the POSIX files include this header.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/drive.h"

namespace cw::host {

/// The neutral status of a stat record.
NodeStatus NodeOf(const struct stat& st);

/// The methods of a host descriptor: of the files of a host directory drive, and of any
/// descriptor opened past the drives (the console, the files a user names).
const FileMethods& DescriptorMethods();

/// A host directory as the root of a drive.
class HostDirectoryDrive : public Drive {
 public:
  /// `root` absolute and lexically normal (no trailing "/"); `real` the same with its
  /// links resolved.
  HostDirectoryDrive(std::string root, std::string real);
  ~HostDirectoryDrive() override;
  HostDirectoryDrive(const HostDirectoryDrive&) = delete;
  HostDirectoryDrive& operator=(const HostDirectoryDrive&) = delete;

  const std::string& Root() const override { return root_; }
  const std::string& RealRoot() const { return real_; }
  bool Writable() const override { return true; }

  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, NodeStatus* out) override;
  int StatName(const std::string& path, NodeStatus* out) override;
  int OpenRead(const std::string& path, int* fd, std::uint64_t* size) override;
  const FileMethods& Files() const override { return DescriptorMethods(); }
  HostDirectoryDrive* HostDirectory() override { return this; }
  int Create(const std::string& path, int* fd) override;
  int CreateNew(const std::string& path, int* fd) override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int MakeDirectory(const std::string& path) override;
  bool Holds(const std::string& path) override;
  bool HoldsDirectory(const std::string& path) override;

  // Reads with the link rule checked in the very call that opens: a name swapped for a
  // link between a check and a later open could otherwise lead off the drive. EXDEV says
  // a link on the way or at the end leads off it.

  /// Opens `path` (open(2) flags) with every link on the way, and at its end unless
  /// O_NOFOLLOW is given, held below the drive's root; gives 0 or an errno.
  int OpenHeld(const std::string& path, int flags, int* fd);
  /// Opens directory `path` for reading, held as `OpenHeld`.
  int OpenDirectory(const std::string& path, int* fd);
  /// The names in the directory open on `dirFd`, without "." and ".." (the descriptor
  /// stays open and is read from its start).
  static int ListOpen(int dirFd, std::vector<std::string>* names);
  /// The status of `name` in the directory `dir` open on `dirFd` (a link followed, and
  /// then held as `OpenHeld`: EXDEV when it leads off the drive).
  int StatIn(int dirFd, const std::string& dir, const std::string& name, NodeStatus* out);
  /// The status of `path`, every link followed and held as `OpenHeld`.
  int StatHeld(const std::string& path, NodeStatus* out);

  /// A host path as a directory descriptor and a name relative to it: below this drive's
  /// root, the open root and the rest ("." for the root itself); else AT_FDCWD and the
  /// path as it is.
  struct At {
    int dirFd;
    const char* name;
  };
  At Anchor(const std::string& hostPath) const;

 private:
  /// `OpenHeld` by a walk of descriptors from the open root: each link is read and its
  /// target followed by hand, an absolute one only when it names a place on the drive.
  int WalkHeld(std::string_view rel, int flags, int* fd);

  std::string root_;
  std::string real_;
  int rootFd_ = -1;
  std::unordered_map<std::string, bool> heldDirs_;
};

/// The drive whose root holds host path `path` (the longest such root); the host's own
/// root, as a drive, for any other path.
HostDirectoryDrive& DriveFor(const std::string& path);
/// The drive with this root, made on first use.
HostDirectoryDrive& DriveAt(const std::string& root, const std::string& real);
/// Closes every drive (the tests' fresh start).
void CloseDrives();

}  // namespace cw::host
