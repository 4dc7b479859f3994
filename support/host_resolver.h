// The host layer's resolver: DOS paths mapped onto the drives, with the caches that make
// it cheap (the drive roots, the name indexes of the directories looked into, the
// directories resolved before, the spellings of the files deleted), and the link rule
// that keeps every read on its drive; with them the program codes of errno and the
// table of open files, each with the methods of the drive that opened it. Apart from
// finding a drive's root (a stat and realpath of its variable's value), it reads only
// through the `Drive` interface. The rooms of the host layer share it; nothing above
// the seam includes it.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/drive.h"
#include "support/drive_posix.h"
#include "support/host.h"
#include "support/name_index.h"

namespace cw::host {

/// The drive that holds host path `path`: a CD image whose root holds it, else the host
/// directory drive with the longest root holding it.
Drive& DriveOf(const std::string& path);

/// The status of a host path, a link at its end followed (`isLink` says it was one);
/// gives 0 or an errno.
int StatHost(const std::string& path, NodeStatus* st);

/// The kinds of entry the layer asks about.
inline bool IsRegular(const NodeStatus& st) { return st.file.kind == FileStatus::Kind::kRegular; }
inline bool IsDirectory(const NodeStatus& st) { return st.file.kind == FileStatus::Kind::kDirectory; }

/// `dir` + "/" + `name` (no second slash after a root).
std::string JoinHost(const std::string& dir, std::string_view name);

/// Lexical "." and ".." over a host path; ".." never climbs above "/".
std::string NormaliseHost(const std::string& path);

/// True when host path `path` is `root` or below it.
bool HostPathWithin(const std::string& path, const std::string& root);

/// The root of a drive as a DOS_DRIVE_X variable names it.
struct DriveRoot {
  std::string root;   // absolute, lexically normal, no trailing slash (but "/")
  std::string real;   // the same with symbolic links resolved, for finding the cwd
  bool image = false; // the root is a CD image file
};

/// The host root of drive `letter`, or null when the drive does not exist; good until
/// the next `ForgetDirectory("")`.
const DriveRoot* RootOf(char letter);

/// Where the working directory stands among the drives.
struct Place {
  char drive = 0;        // 0 when no drive's root holds the working directory
  std::string cwd;       // host working directory
  std::string root;      // the current drive's root ("/" when none)
  std::string real;      // the same with its links resolved
  std::string below;     // cwd below the root, "/"-separated, no leading slash
};

/// The current drive and the working directory below its root.
Place CurrentPlace();

/// The name index of one host directory as the layer keeps it, with the stat it was
/// listed at.
struct CachedIndex {
  NameIndex names;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  long long changeStamp = 0;
  // The program itself changed the directory since it was listed: its new modification
  // time is that of our own change, already entered, and is taken at the next visit.
  bool ownChange = false;
  bool pinned = false;
  // Taken as current without a look at the disk (`TrustDirectory`): `status` is the
  // directory's as listed.
  bool trusted = false;
  NodeStatus status;
  std::list<const std::string*>::iterator used;  // its place in g_recent, when not pinned
};

/// Lists a host directory without "." and ".."; gives 0 or an errno.
int ListHostDirectory(const std::string& dir, std::vector<std::string>* names);

/// Keeps a fresh listing `names` of `dir` as its index, dropping the directories used
/// least recently when the bound of names is passed.
const CachedIndex& StoreIndex(const std::string& dir, const NodeStatus& st, std::vector<std::string> names);

/// Changes whenever an index is stored or dropped: a pointer to one taken at the same
/// generation still points at that directory's current index.
std::uint64_t IndexGeneration();

/// The index of host directory `dir` (whose stat is `st`), listing it on first use and
/// again when another process has changed it; null with `*err` on failure.
const CachedIndex* IndexOf(const std::string& dir, const NodeStatus& st, int* err);

/// Enters the program's own change of host directory `dir` into its index. A directory
/// the program makes files in is pinned.
void NoteAdded(const std::string& dir, const std::string& name);
void NoteRemoved(const std::string& dir, const std::string& name);
/// Takes the program's own new file in `dir` for a change of its own, without entering
/// its name: for the staged outputs' temporary files, one for each area, which the
/// program handles by their host paths only and the commit renames or removes. A look-up
/// by DOS name finds one absent until the directory is listed again (`NameTaken` asks
/// the disk itself).
void NoteMadeUnindexed(const std::string& dir);

/// Host directory `dir` (pinned) is taken as its index says, without a stat to see
/// whether another program changed it, until `ListDirectoryAgain`: for a directory that
/// only this run changes.
void TrustDirectory(const std::string& dir);
/// Drops the index of `dir`, so that its next use lists it anew and sees what others
/// did there; it stays trusted from that listing on.
void ListDirectoryAgain(const std::string& dir);
/// The status of host directory `dir` for a look-up in its index: a trusted one's as it
/// was listed, without a system call; else a stat. Gives 0 or an errno.
int DirectoryStatus(const std::string& dir, NodeStatus* st);

/// Keeps the spelling of a file the program deletes, for the file that replaces it.
void RememberDeletedName(const std::string& dir, const std::string& name);

/// A DOS path resolved onto its drive, with the status of what it names.
struct Resolved {
  int code = 0;            // 0, or the program code why the path cannot be used
  std::string path;        // host path
  std::string parent;      // host directory holding the last component ("" at a root)
  std::string last;        // last component as on disk (or as spelt when missing)
  bool atRoot = false;     // the path names the root of its drive
  bool exists = false;
  NodeStatus st;           // with a link at the end followed (st.isLink)
  int statErr = 0;         // errno of the last stat when !exists
  Drive* drive = nullptr;               // the drive whose link rule holds for the path
  std::string driveReal;   // the real root of the drive the path is on; "" when the
                           // path is on none, or on one that holds the host's root
  bool statSkipped = false;  // `exists` as the index has it, `st` not taken (ResolveForOpen)
};

/// Maps `dosPath` onto the host and stats it.
Resolved Resolve(std::string_view dosPath);
/// Maps `dosPath` onto the host for a caller that opens it next: a name the directory
/// indexes give is not stat'ed (`statSkipped`), since the open tells whether it is there
/// and what it is. When that open fails, `Resolve` gives the reason.
Resolved ResolveForOpen(std::string_view dosPath);

/// 0 when `r` stays on its drive with every link on the way followed; else the code of
/// a name that is not there: 3 when a directory on the way leads off the drive, 2 when
/// the name itself is a link that does.
int OffDriveCode(const Resolved& r);

/// The host directory drive that `r` is read from with its link rule, or null (drive C
/// at "/", a CD image).
HostDirectoryDrive* RuledDrive(const Resolved& r);

/// Takes the status of an existing `r` again in one call that holds the drive's link
/// rule, so that what a find or a size reports cannot come from off the drive through
/// a name swapped for a link since the lookup; false when it now leads off it.
bool HeldStatus(Resolved& r);

/// The code of a name whose held status failed: it leads off the drive (3 when a
/// directory on the way does), or it is gone.
int HeldFailureCode(const Resolved& r);

/// Opens a regular file by the drive that holds it, which the file remembers (for
/// reading, its size is kept for `OpenedSize`); gives the program code.
int OpenChecked(const std::string& path, bool create, Call call, int* fd);
/// The methods of open file `fd`: those of the drive that opened it, or a host
/// descriptor's for one opened past the drives (the console, a file a user names).
const FileMethods& MethodsOf(int fd);
/// The size that file `fd` had when `OpenChecked` opened it for reading; false for any
/// other descriptor.
bool OpenedSize(int fd, std::uint64_t* size);
/// Forgets what was kept of `fd` (it is being closed).
void ForgetOpened(int fd);

}  // namespace cw::host
