// A drive: a tree of directories and files with a root, as the host layer uses it.
// The host-directory drive (drive_posix.h) is the first kind; a drive of another kind
// (a CD image read directly) gives the same answers. Names are host-side paths as the
// layer builds them, the drive's root followed by the components spelt as on the drive;
// errors are errno values, which `CodeFromErrno` turns into program codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fat_rules.h"

namespace cw::host {

/// What a drive says of one name.
struct NodeStatus {
  FileStatus file;              // with every link followed
  bool isLink = false;          // the name itself is a symbolic link
  std::uint64_t device = 0;     // with `inode`, the identity of the entry
  std::uint64_t inode = 0;
  long long changeStamp = 0;    // the modification time in nanoseconds: a directory's
                                // names changed when it changed
};

/// How the files of a drive are read, moved in and closed. An open file remembers the
/// methods of the drive that opened it, so that a read or a close needs no second look
/// at its path or its number. Each gives 0 or an errno; `read` the count, or minus an
/// errno.
struct FileMethods {
  long (*read)(int fd, void* buffer, std::size_t n);
  int (*seek)(int fd, std::uint64_t offset);
  int (*close)(int fd);
};

class HostDirectoryDrive;

class Drive {
 public:
  virtual ~Drive() = default;

  /// The host path of the drive's root.
  virtual const std::string& Root() const = 0;
  /// False for a drive that can only be read (creating, deleting, renaming and making a
  /// directory then fail with EROFS).
  virtual bool Writable() const = 0;

  /// The names in directory `dir`, without "." and "..", in no order.
  virtual int List(const std::string& dir, std::vector<std::string>* names) = 0;
  /// The status of `path`, a link at its end followed (`isLink` says it was one).
  virtual int Stat(const std::string& path, NodeStatus* out) = 0;
  /// The status of `path` with no link at its end followed (the link itself).
  virtual int StatName(const std::string& path, NodeStatus* out) = 0;
  /// Opens a regular file for reading and gives its size at the opening; a FIFO, device
  /// or directory gives EACCES without blocking.
  virtual int OpenRead(const std::string& path, int* fd, std::uint64_t* size) = 0;
  /// The methods of the files this drive opens.
  virtual const FileMethods& Files() const = 0;
  /// This drive as a host directory, for the calls that need the host's own descriptors
  /// (a FIFO waited for, a directory opened or locked); null for a drive of another kind.
  virtual HostDirectoryDrive* HostDirectory() { return nullptr; }

  /// Creates or truncates a regular file for writing.
  virtual int Create(const std::string& path, int* fd) = 0;
  /// Creates a new file, never over an existing name nor through a link.
  virtual int CreateNew(const std::string& path, int* fd) = 0;
  /// Removes a name.
  virtual int Remove(const std::string& path) = 0;
  /// Renames `from` to `to` on this drive, replacing a file there.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  /// Makes one directory.
  virtual int MakeDirectory(const std::string& path) = 0;

  /// True when `path`, every link on the way and at its end followed, stays on the
  /// drive: a link that leads off the drive's root is absent for every read.
  virtual bool Holds(const std::string& path) = 0;
  /// The same for a directory; the answer may be kept, as a drive's directories do not
  /// move while the program runs.
  virtual bool HoldsDirectory(const std::string& path) = 0;
};

}  // namespace cw::host
