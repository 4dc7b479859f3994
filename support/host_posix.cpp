// The host layer on POSIX: DOS paths mapped onto Linux directories, FAT attributes and
// dates made from stat, and program codes made from errno.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "support/host.h"
#include "support/dos_path.h"
#include "support/drive_image.h"
#include "support/drive_posix.h"
#include "support/fat_rules.h"
#include "support/fat_terms.h"
#include "support/host_faults.h"
#include "support/name_index.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace cw::host {
namespace {


/// The drive that holds host path `path`: a CD image whose root holds it, else the host
/// directory drive with the longest root holding it.
Drive& DriveOf(const std::string& path) {
  if (ImageDriveFor(path)) return *ImageDriveFor(path);
  return DriveFor(path);
}

/// The status of a host path, a link at its end followed (`isLink` says it was one);
/// gives 0 or an errno.
int StatHost(const std::string& path, NodeStatus* st) {
  if (int err = InjectedFailure(Call::kStat)) return err;
  return DriveOf(path).Stat(path, st);
}

bool IsRegular(const NodeStatus& st) { return st.file.kind == FileStatus::Kind::kRegular; }
bool IsDirectory(const NodeStatus& st) { return st.file.kind == FileStatus::Kind::kDirectory; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  r += name;
  return r;
}

/// Lexical "." and ".." over a host path; ".." never climbs above "/".
std::string NormaliseHost(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t unused = 0;
  AppendComponents(path, parts, unused, [](char c) { return c == '/'; });
  std::string r;
  for (const auto& p : parts) r += "/" + p;
  return r.empty() ? "/" : r;
}

bool HostPathWithin(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// ---------------------------------------------------------------------------------------
// Drives.

struct DriveRoot {
  std::string root;   // absolute, lexically normal, no trailing slash (but "/")
  std::string real;   // the same with symbolic links resolved, for finding the cwd
  bool image = false; // the root is a CD image file
};

std::map<std::string, DriveRoot> g_rootCache;  // keyed by the variable's value

void Pin(const std::string& dir);

/// The host root of drive `letter`, or nothing when the drive does not exist.
std::optional<DriveRoot> RootOf(char letter) {
  letter = UpCase(letter);
  if (!IsLetter(letter)) return std::nullopt;
  std::string var = std::string("DOS_DRIVE_") + letter;
  const char* value = EnvironmentVariable(var.c_str());
  std::string v = value ? value : "";
  if (v.empty()) {
    if (letter != 'C') return std::nullopt;
    v.assign(1, '/');
  }
  // A root given relative to the working directory is made absolute against it; with
  // no working directory known (removed from under the program) there is no such drive.
  if (v[0] != '/' && WorkingDirectory()[0] != '/') return std::nullopt;
  std::string key = v[0] == '/' ? v : WorkingDirectory() + '\n' + v;
  auto it = g_rootCache.find(key);
  if (it != g_rootCache.end()) return it->second;
  DriveRoot d;
  d.root = NormaliseHost(v[0] == '/' ? v : JoinHost(WorkingDirectory(), v));
  char buf[PATH_MAX];
  d.real = realpath(d.root.c_str(), buf) ? std::string(buf) : d.root;
  // A regular file is a CD image: drive X is its file system, opened once for the run.
  struct stat st {};
  d.image = stat(d.root.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (d.image) d.real = d.root;
  g_rootCache[key] = d;
  if (!d.image) Pin(d.root);
  if (d.image) ImageDriveAt(d.root, letter);
  else DriveAt(d.root, d.real);
  return d;
}

struct Place {
  char drive = 0;        // 0 when no drive's root holds the working directory
  std::string cwd;       // host working directory
  std::string root;      // the current drive's root ("/" when none)
  std::string real;      // the same with its links resolved
  std::string below;     // cwd below the root, "/"-separated, no leading slash
};

Place CurrentPlace() {
  Place p;
  p.cwd = WorkingDirectory();
  std::size_t best = 0;
  for (char l = 'A'; l <= 'Z'; ++l) {
    auto r = RootOf(l);
    if (!r) continue;
    for (const std::string* root : {&r->root, &r->real}) {
      if (!HostPathWithin(p.cwd, *root)) continue;
      std::size_t len = (*root == "/") ? 1 : root->size() + 1;
      if (p.drive == 0 || len > best) {
        p.drive = l;
        best = len;
        p.root = r->root;
        p.real = r->real;
        p.below = p.cwd.size() > len ? p.cwd.substr(len) : "";
      }
    }
  }
  if (p.drive == 0) {
    p.root.assign(1, '/');  // assign(): GCC 12 warns falsely (-Wrestrict) on = "/"
    p.real = p.root;
  }
  return p;
}

// ---------------------------------------------------------------------------------------
// The name indexes of the directories looked into, for case-insensitive lookups. The
// program's own creates, deletes and renames are entered into the index of their
// directory; a change by another process shows in the directory's modification time,
// and the directory is then listed again.

struct CachedIndex {
  NameIndex names;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  long long changeStamp = 0;
  // The program itself changed the directory since it was listed: its new modification
  // time is that of our own change, already entered, and is taken at the next visit.
  bool ownChange = false;
  bool pinned = false;
  std::list<const std::string*>::iterator used;  // its place in g_recent, when not pinned
};

bool SameDirectory(const CachedIndex& idx, const NodeStatus& st) {
  return idx.device == st.device && idx.inode == st.inode && idx.changeStamp == st.changeStamp;
}

// The index is a cache, bounded by the names it holds: past the bound the directory
// used least recently is dropped, one at a time, and listed again if it is used again.
// A few directories are pinned for the run and never dropped, whatever their width: the
// drive roots (a CD's root is looked into for every area) and the directories the
// program writes into (the output directory, TEMP), which would otherwise cost a listing
// of their tens of thousands of names each time they came round again.
std::unordered_map<std::string, CachedIndex> g_index;
std::list<const std::string*> g_recent;  // the unpinned directories, most recent first
std::unordered_set<std::string> g_pinned;
constexpr std::size_t kMaxIndexedNames = 16'384;  // of unpinned directories, one for each
std::size_t g_nameLimit = kMaxIndexedNames;        // directory and one for each name
std::size_t g_indexedNames = 0;

std::size_t Weight(const CachedIndex& idx) { return idx.names.Size() + 1; }

/// Lists a host directory without "." and ".."; gives 0 or an errno.
int ListHostDirectory(const std::string& dir, std::vector<std::string>* names) {
  if (int err = InjectedFailure(Call::kList)) return err;
  return DriveOf(dir).List(dir, names);
}

void DropIndex(const std::string& dir) {
  if (auto it = g_index.find(dir); it != g_index.end()) {
    if (!it->second.pinned) {
      g_indexedNames -= Weight(it->second);
      g_recent.erase(it->second.used);
    }
    g_index.erase(it);
  }
}

/// Pins directory `dir` for the run: its index, when it is listed, is never dropped.
void Pin(const std::string& dir) {
  if (!g_pinned.insert(dir).second) return;
  auto it = g_index.find(dir);
  if (it == g_index.end() || it->second.pinned) return;
  g_indexedNames -= Weight(it->second);
  g_recent.erase(it->second.used);
  it->second.pinned = true;
}

void MarkUsed(CachedIndex& idx) {
  if (!idx.pinned) g_recent.splice(g_recent.begin(), g_recent, idx.used);
}

const CachedIndex& StoreIndex(const std::string& dir, const NodeStatus& st, std::vector<std::string> names) {
  DropIndex(dir);
  auto [it, added] = g_index.try_emplace(dir);
  CachedIndex& idx = it->second;
  idx.device = st.device;
  idx.inode = st.inode;
  idx.changeStamp = st.changeStamp;
  idx.names = NameIndex(std::move(names));
  idx.pinned = g_pinned.count(dir) != 0;
  if (!idx.pinned) {
    while (!g_recent.empty() && g_indexedNames + Weight(idx) > g_nameLimit) DropIndex(*g_recent.back());
    g_indexedNames += Weight(idx);
    g_recent.push_front(&it->first);  // the key stays where it is as long as the entry
    idx.used = g_recent.begin();
  }
  return idx;
}

/// The index of host directory `dir` (whose stat is `st`), listing it on first use and
/// again when another process has changed it; null with `*err` on failure.
const CachedIndex* IndexOf(const std::string& dir, const NodeStatus& st, int* err) {
  auto it = g_index.find(dir);
  if (it != g_index.end()) {
    CachedIndex& idx = it->second;
    if (SameDirectory(idx, st)) {
      MarkUsed(idx);
      return &idx;
    }
    if (idx.ownChange && idx.device == st.device && idx.inode == st.inode) {
      idx.changeStamp = st.changeStamp;
      idx.ownChange = false;
      MarkUsed(idx);
      return &idx;
    }
  }
  std::vector<std::string> names;
  *err = ListHostDirectory(dir, &names);
  if (*err) return nullptr;
  return &StoreIndex(dir, st, std::move(names));
}

/// Enters the program's own change of host directory `dir` into its index. A directory
/// the program makes files in is pinned.
void NoteAdded(const std::string& dir, const std::string& name) {
  Pin(dir);
  auto it = g_index.find(dir);
  if (it == g_index.end()) return;
  it->second.names.Insert(name);
  it->second.ownChange = true;
}
void NoteRemoved(const std::string& dir, const std::string& name) {
  auto it = g_index.find(dir);
  if (it == g_index.end()) return;
  if (!it->second.pinned && it->second.names.Contains(name)) --g_indexedNames;
  it->second.names.Remove(name);
  it->second.ownChange = true;
}

// ---------------------------------------------------------------------------------------
// Spellings of the files the program deleted. DOS keeps a name's spelling when a file is
// replaced, and the programs replace their outputs by deleting and creating them again:
// a sysop's 'filearea.ctl' must stay 'filearea.ctl', not become the program's
// 'FILEAREA.CTL' beside the links and scripts that name it. Only the newest few are kept;
// a replacement follows its deletion at once.

struct DeletedName {
  std::string dir;     // host directory, as the name index keys it
  std::string folded;  // FoldCase of the name
  std::string name;    // the name as it was on disk
};
std::vector<DeletedName> g_deleted;  // oldest first
constexpr std::size_t kMaxDeletedNames = 16;

void RememberDeletedName(const std::string& dir, const std::string& name) {
  std::string folded = UpCased(name);
  std::erase_if(g_deleted, [&](const DeletedName& d) { return d.dir == dir && d.folded == folded; });
  if (g_deleted.size() >= kMaxDeletedNames) g_deleted.erase(g_deleted.begin());
  g_deleted.push_back({dir, std::move(folded), name});
}

/// The spelling a deleted file had when `name` differs from it only in letter case.
std::optional<std::string> DeletedSpelling(const std::string& dir, const std::string& name) {
  std::string folded = UpCased(name);
  for (const DeletedName& d : g_deleted)
    if (d.dir == dir && d.folded == folded) return d.name;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Resolving a DOS path.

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
};

constexpr std::size_t kMaxComponent = 255;

/// Where a path's components start: the directory ".." never climbs above, and the
/// components of the working directory below it that the path builds on.
struct Start {
  std::string floor;
  std::string driveRoot;           // the root of the drive whose link rule holds
  std::vector<std::string> comps;  // components below the floor
  std::size_t known = 0;           // leading components known to be spelt as on disk
};

/// The start of a classified path; false (with `r.code`) when its drive does not exist.
bool StartOf(const DosPathText& text, Resolved& r, Start& start) {
  std::string& floor = start.floor;
  std::string& driveRoot = start.driveRoot;
  std::vector<std::string>& comps = start.comps;
  std::size_t& known = start.known;
  auto splitInto = [](std::string_view part, std::vector<std::string>& out) {
    std::size_t unused = 0;
    AppendComponents(part, out, unused);
  };

  Place place;
  bool havePlace = false;
  auto getPlace = [&]() -> const Place& {
    if (!havePlace) { place = CurrentPlace(); havePlace = true; }
    return place;
  };

  switch (text.start) {
    case PathStart::kDriveRoot:
    case PathStart::kDriveCurrent: {
      auto root = RootOf(text.drive);
      if (!root) { r.code = kPathNotFound; return false; }
      floor = root->root;
      r.driveReal = root->real;
      driveRoot = root->root;
      if (text.start == PathStart::kDriveCurrent) {
        // "D:NAME" is relative to drive D's current directory: the working directory when
        // it lies on D, else D's root.
        const Place& p = getPlace();
        for (const std::string* base : {&root->root, &root->real}) {
          if (HostPathWithin(p.cwd, *base) && p.cwd != *base) {
            splitInto(p.cwd.substr(*base == "/" ? 1 : base->size() + 1), comps);
            break;
          }
        }
        known = comps.size();
      }
      break;
    }
    case PathStart::kHostRoot:
      // A host path as a Linux user types it ('/srv/max/cd') means the host's root, also
      // when the working directory lies on another drive.
      floor.assign(1, '/');
      break;
    case PathStart::kCurrentDriveRoot:
      floor = getPlace().root;  // '\GAMES' is on the current drive
      r.driveReal = getPlace().real;
      driveRoot = getPlace().root;
      break;
    case PathStart::kWorkingDirectory: {
      const Place& p = getPlace();
      floor = p.root;
      r.driveReal = p.real;
      driveRoot = p.root;
      splitInto(p.below, comps);
      if (p.drive == 0) {
        // No working directory known (it was removed from under the program): the name
        // stays relative to it, where the system finds nothing and makes nothing, rather
        // than being taken from the host's root.
        floor.assign(1, p.cwd.empty() || p.cwd[0] != '/' ? '.' : '/');  // assign(): see CurrentPlace
        comps.clear();
        if (floor == "/") splitInto(p.cwd, comps);
      }
      known = comps.size();
      break;
    }
  }
  return true;
}

// Directories resolved by the name index, by the host path as the program spelt them:
// the next path through one starts from its spelling on disk, so that a CD whose names
// differ in case from its lists costs no more stats than one whose names match. A
// remembered directory that is gone is forgotten and the path matched again.
std::unordered_map<std::string, std::vector<std::string>> g_resolvedDirs;
constexpr std::size_t kMaxResolvedDirs = 4096;

std::string BuildHost(const std::string& floor, const std::vector<std::string>& comps, std::size_t count) {
  std::string p = floor;
  for (std::size_t i = 0; i < count; ++i) p = JoinHost(p, comps[i]);
  return p;
}

void RememberResolved(const std::string& spelt, const std::vector<std::string>& comps, std::size_t count) {
  if (g_resolvedDirs.size() >= kMaxResolvedDirs) g_resolvedDirs.clear();
  g_resolvedDirs[spelt].assign(comps.begin(), comps.begin() + static_cast<std::ptrdiff_t>(count));
}

/// Puts the on-disk spelling of the longest remembered directory among the path itself
/// and its parent into `comps`; gives the spelt host path of that directory, or "".
std::string UseResolved(const std::string& floor, std::vector<std::string>& comps, std::size_t& known) {
  for (std::size_t count = comps.size(); count + 2 > comps.size() && count > known; --count) {
    std::string spelt = BuildHost(floor, comps, count);
    auto it = g_resolvedDirs.find(spelt);
    if (it == g_resolvedDirs.end() || it->second.size() != count) continue;
    std::copy(it->second.begin(), it->second.end(), comps.begin());
    known = count;
    return spelt;
  }
  return "";
}

void MatchOnDisk(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known);

/// Matches the components on disk below `floor` and stats the path, starting from a
/// directory resolved before when there is one.
void MatchRemembering(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known) {
  std::vector<std::string> spelt = comps;
  std::size_t spentKnown = known;
  std::string used = UseResolved(floor, comps, known);
  MatchOnDisk(r, floor, comps, known);
  if (!used.empty() && r.code == kPathNotFound) {
    g_resolvedDirs.erase(used);
    r = Resolved{.drive = r.drive, .driveReal = r.driveReal};
    comps = spelt;
    MatchOnDisk(r, floor, comps, spentKnown);
    known = spentKnown;
  }
  // Directories on the way that the index matched are remembered by their spelling.
  for (std::size_t i = known; i < comps.size(); ++i) {
    bool isDir = i + 1 < comps.size() ? (r.exists || r.code == 0) : (r.exists && IsDirectory(r.st));
    if (!isDir || comps[i] == spelt[i]) continue;
    RememberResolved(BuildHost(floor, spelt, i + 1), comps, i + 1);
  }
}

/// The first component from `known` on that an index already held lists in another
/// spelling or not at all, found without a system call; npos when every component is
/// listed as spelt or a directory on the way is not indexed.
std::size_t FirstUnlisted(const std::string& floor, const std::vector<std::string>& comps, std::size_t known) {
  std::string dir = BuildHost(floor, comps, known);
  for (std::size_t i = known; i < comps.size(); ++i) {
    auto it = g_index.find(dir);
    if (it == g_index.end()) return std::string::npos;
    if (!it->second.names.Contains(comps[i])) return i;
    dir = JoinHost(dir, comps[i]);
  }
  return std::string::npos;
}

/// Matches the components on disk below `floor` and stats the path. An exact path costs
/// one stat; only when that fails are the directories on the way matched by the name
/// index. When an index held lists a component in another spelling or not at all, the
/// exact path is not tried: the walk starts at the directory that holds it.
void MatchOnDisk(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known) {
  auto build = [&](std::size_t count) { return BuildHost(floor, comps, count); };
  r.atRoot = comps.empty();
  r.path = build(comps.size());
  if (!comps.empty()) {
    r.parent = build(comps.size() - 1);
    r.last = comps.back();
  }

  auto doStat = [&](const std::string& p) {
    r.statErr = StatHost(p, &r.st);
    return r.statErr == 0;
  };
  NodeStatus dirSt;
  bool haveDirSt = false;
  std::size_t unlisted = comps.empty() ? std::string::npos : FirstUnlisted(floor, comps, known);
  if (unlisted != std::string::npos) {
    // The directory holding the unlisted name must still be there as spelt (it is its
    // own index's key); when it is not, the exact path is matched as below.
    if (StatHost(build(unlisted), &dirSt) == 0 && IsDirectory(dirSt)) {
      known = unlisted;
      haveDirSt = true;
      r.statErr = ENOENT;
    } else {
      unlisted = std::string::npos;
    }
  }
  if (unlisted == std::string::npos) {
    if (doStat(r.path)) { r.exists = true; return; }
    if (r.statErr != ENOENT && r.statErr != ENOTDIR) {
      r.code = CodeFromErrno(r.statErr, Call::kStat, false);
      return;
    }
    if (comps.empty()) { r.code = kPathNotFound; return; }

    // Walk the components the exact path did not find, directory by directory. Mostly
    // only the last name differs in case: when the exact parent exists, start there.
    if (comps.size() >= known + 2) {
      std::string parent = build(comps.size() - 1);
      if (StatHost(parent, &dirSt) == 0 && IsDirectory(dirSt)) {
        known = comps.size() - 1;
        haveDirSt = true;
      }
    }
  }
  std::string dir = build(known);
  bool changed = false;
  bool lastFound = false;
  for (std::size_t i = known; i < comps.size(); ++i) {
    int err = 0;
    if (!haveDirSt) {
      err = StatHost(dir, &dirSt);
      if (err == 0 && !IsDirectory(dirSt)) err = ENOTDIR;
    }
    haveDirSt = false;
    const CachedIndex* idx = err ? nullptr : IndexOf(dir, dirSt, &err);
    if (!idx) {
      r.code = (err == ENOENT || err == ENOTDIR) ? kPathNotFound : CodeFromErrno(err, Call::kList, true);
      return;
    }
    auto found = idx->names.LookUp(comps[i]);
    bool isLast = i + 1 == comps.size();
    if (!found) {
      if (!isLast) { r.code = kPathNotFound; r.path = JoinHost(dir, comps[i]); return; }
      // A new name keeps the program's spelling, a name just deleted its own.
      if (auto old = DeletedSpelling(dir, comps[i])) comps[i] = *old;
      break;
    }
    if (*found != comps[i]) { comps[i] = *found; changed = true; }
    if (isLast) lastFound = true;
    dir = JoinHost(dir, comps[i]);
  }
  r.path = build(comps.size());
  r.parent = build(comps.size() - 1);
  r.last = comps.back();
  // Without the exact path tried, a name found as spelt (listed since) is stat'ed too.
  bool tried = unlisted == std::string::npos;
  if ((changed || (!tried && lastFound)) && doStat(r.path)) { r.exists = true; return; }
  if (r.statErr == ENOTDIR) r.code = kPathNotFound;
  return;
}

/// Maps `dosPath` onto the host and stats it.
Resolved Resolve(std::string_view dosPath) {
  Resolved r;
  const DosPathText text = ClassifyDosPath(dosPath);
  Start start;
  if (!StartOf(text, r, start)) return r;
  if (r.driveReal == "/") r.driveReal.clear();
  if (!r.driveReal.empty()) {
    ImageDrive* image = ImageDriveFor(start.driveRoot);
    r.drive = image && image->Root() == start.driveRoot ? static_cast<Drive*>(image)
                                                        : &DriveAt(start.driveRoot, r.driveReal);
  }
  // The program's own components; ".." may eat into the working directory's part, and
  // what follows it then still has to be matched against the disk.
  AppendComponents(text.rest, start.comps, start.known);
  for (std::size_t i = start.known; i < start.comps.size(); ++i) {
    // Never match a name against the disk that no directory can hold.
    if (start.comps[i].size() > kMaxComponent) {
      r.code = kPathNotFound;  // as ENAMETOOLONG: no such name can exist
      r.path = start.floor;
      return r;
    }
  }
  MatchRemembering(r, start.floor, start.comps, start.known);
  return r;
}

// ---------------------------------------------------------------------------------------
// The link rule of a drive. A CD from a stranger can hold symbolic links, and the
// programs run as root: a link to /etc/shadow, or a directory linked to a home
// directory, must not get the host's files, their names, sizes or dates into the lists
// that callers download. Whatever a link on a drive leads to outside that drive's root
// is absent for every read.

/// 0 when `r` stays on its drive with every link on the way followed; else the code of
/// a name that is not there: 3 when a directory on the way leads off the drive, 2 when
/// the name itself is a link that does.
int OffDriveCode(const Resolved& r) {
  if (!r.drive || r.atRoot || r.code) return 0;
  if (!r.drive->HoldsDirectory(r.parent)) return kPathNotFound;
  if (r.exists && r.st.isLink && !r.drive->Holds(r.path)) return kFileNotFound;
  return 0;
}

/// The host directory drive that `r` is read from with its link rule, or null (drive C
/// at "/", a CD image).
HostDirectoryDrive* RuledDrive(const Resolved& r) {
  if (!r.drive || ImageDriveFor(r.path)) return nullptr;
  return &DriveFor(r.path);
}

/// Takes the status of an existing `r` again in one call that holds the drive's link
/// rule, so that what a find or a size reports cannot come from off the drive through
/// a name swapped for a link since the lookup; false when it now leads off it.
bool HeldStatus(Resolved& r) {
  HostDirectoryDrive* drive = RuledDrive(r);
  if (!drive) return true;
  bool isLink = r.st.isLink;
  if (drive->StatHeld(r.path, &r.st) != 0) return false;
  r.st.isLink = isLink;
  return true;
}

/// The code of a name whose held status failed: it leads off the drive (3 when a
/// directory on the way does), or it is gone.
int HeldFailureCode(const Resolved& r) {
  int off = OffDriveCode(r);
  return off ? off : kFileNotFound;
}

// ---------------------------------------------------------------------------------------
bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The sizes of the files open for reading as they were opened, for `OpenFileSize`.
std::unordered_map<int, std::uint64_t> g_openSizes;

/// Opens a regular file by the drive that holds it; gives the program code.
int OpenChecked(const std::string& path, bool create, Call call, int* fd) {
  if (int err = InjectedFailure(call)) return CodeFromErrno(err, call);
  Drive& drive = DriveOf(path);
  std::uint64_t size = 0;
  int err = create ? drive.Create(path, fd) : drive.OpenRead(path, fd, &size);
  if (err == EXDEV) return kFileNotFound;  // a link swapped in since the lookup leads off the drive
  if (err) return CodeFromErrno(err, call);
  if (!create) g_openSizes[*fd] = size;
  return 0;
}

}  // namespace

// -----------------------------------------------------------------------------------------

int CodeFromErrno(int err, Call call, bool missingDir) {
  bool writing = call == Call::kWrite || call == Call::kCreate || call == Call::kClose ||
                 call == Call::kDelete || call == Call::kMakeDir;
  switch (err) {
    case 0: return 0;
    case ENOENT: return missingDir ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case ENXIO:
    case ENOTEMPTY: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return 6;  // invalid handle
    case ENOMEM: return 203;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    case EIO: return writing ? kDiskWriteError : kDiskReadError;
    default: return writing ? kDiskWriteError : kDiskReadError;
  }
}

HostPath MapPath(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  HostPath h;
  h.path = r.path;
  h.code = r.code;
  return h;
}

int OpenRead(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  // The drive's open holds its link rule in the same call; what the lookup saw only
  // decides the code of a name that is absent or no plain file.
  if (!r.exists || r.st.isLink || !IsRegular(r.st)) {
    if (int off = OffDriveCode(r)) return off;
  }
  if (!r.exists) return CodeFromErrno(r.statErr, Call::kOpenRead);
  if (!IsRegular(r.st)) return kAccessDenied;
  int code = OpenChecked(r.path, false, Call::kOpenRead, fd);
  if (code == kFileNotFound) {
    if (int off = OffDriveCode(r)) return off;
  }
  return code;
}

int CreateOrTruncateFile(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (r.atRoot) return kAccessDenied;
  if (r.exists && !IsRegular(r.st)) return kAccessDenied;
  // DOS cannot create over a read-only file; root on Linux could, whatever the bits.
  if (r.exists && (FatAttributes(r.st.file, r.last) & kAttrReadOnly)) return kAccessDenied;
  int code = OpenChecked(r.path, true, Call::kCreate, fd);
  if (code == kFileNotFound) code = kPathNotFound;  // the file is being made: a directory is missing
  if (code == 0 && !r.exists) NoteAdded(r.parent, r.last);
  return code;
}

long ReadBytes(int fd, void* buffer, std::size_t n) {
  if (int err = InjectedFailure(Call::kRead)) return -CodeFromErrno(err, Call::kRead);
  if (IsImageHandle(fd)) return ReadImageHandle(fd, buffer, n);
  for (;;) {
    ssize_t k = read(fd, buffer, n);
    if (k >= 0) return static_cast<long>(k);
    if (errno == EINTR) continue;
    return -CodeFromErrno(errno, Call::kRead);
  }
}

int SeekRead(int fd, std::uint64_t offset) {
  if (int err = InjectedFailure(Call::kRead)) return CodeFromErrno(err, Call::kRead);
  if (IsImageHandle(fd)) return SeekImageHandle(fd, offset) == 0 ? 0 : kInvalidHandle;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kAccessDenied;
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return CodeFromErrno(errno, Call::kRead);
  return 0;
}

namespace {

// The console's last byte and where it went, for EndConsoleLine.
int g_lastConsoleFd = -1;
char g_lastConsoleByte = '\n';
char g_lastStdoutByte = '\n';

}  // namespace

int WriteBytes(int fd, const void* buffer, std::size_t n) {
  if (int err = InjectedFailure(Call::kWrite)) return CodeFromErrno(err, Call::kWrite);
  const char* p = static_cast<const char*>(buffer);
  const char* start = p;
  int code = 0;
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      code = CodeFromErrno(errno, Call::kWrite);
      break;
    }
    if (k == 0) {
      code = kDiskWriteError;
      break;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  if ((fd == 1 || fd == 2) && p != start) {
    g_lastConsoleFd = fd;
    g_lastConsoleByte = p[-1];
    if (fd == 1) g_lastStdoutByte = p[-1];
  }
  return code;
}

void EndConsoleLine() {
  // The programs write CR LF, but a count shown in place ends with a lone CR and the
  // run-time error report with no line end at all; on a terminal the shell's prompt
  // would then overwrite the count or run on after the report.
  if (g_lastConsoleFd < 0 || g_lastConsoleByte == '\n' || !IsTerminal(g_lastConsoleFd)) return;
  WriteBytes(g_lastConsoleFd, "\r\n", 2);
}

bool StandardOutputAtLineStart() { return g_lastStdoutByte == '\n'; }

void IgnoreFileSizeSignal() {
  // By default a write past RLIMIT_FSIZE kills the process by SIGXFSZ, with no report
  // and the scratch file left behind; ignored, the write fails with EFBIG like a full
  // disk, and the program reports it and cleans up as for any failed write.
  signal(SIGXFSZ, SIG_IGN);
}

int CloseFile(int fd) {
  g_openSizes.erase(fd);
  if (IsImageHandle(fd)) {
    int err = CloseImageHandle(fd);
    if (int injected = InjectedFailure(Call::kClose)) err = injected;
    return CodeFromErrno(err, Call::kClose);
  }
  if (int err = InjectedFailure(Call::kClose)) {
    close(fd);
    return CodeFromErrno(err, Call::kClose);
  }
  // Linux releases the descriptor even when close reports EINTR; never close twice.
  if (close(fd) != 0 && errno != EINTR) return CodeFromErrno(errno, Call::kClose);
  return 0;
}

int RemoveFile(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (!r.exists) return CodeFromErrno(r.statErr, Call::kDelete);
  // Only a plain file is deleted. DOS cannot delete a device either; here unlinking a
  // device node or a FIFO named as an output ('/dev/null', run by root) would put a
  // plain file in its place when the program then creates its output.
  if (!IsRegular(r.st)) return kAccessDenied;
  // DOS refuses to delete a read-only file; Linux would unlink it from a writable
  // directory, and a delete-then-create would then overwrite a file the sysop protected.
  if (FatAttributes(r.st.file, r.last) & kAttrReadOnly) return kAccessDenied;
  if (int err = InjectedFailure(Call::kDelete)) return CodeFromErrno(err, Call::kDelete);
  int code = CodeFromErrno(DriveOf(r.path).Remove(r.path), Call::kDelete);
  if (code == 0) {
    RememberDeletedName(r.parent, r.last);
    NoteRemoved(r.parent, r.last);
  }
  return code;
}

int MakeDir(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  // DOS answers "access denied" when the name is taken, by a directory or a file.
  if (r.exists || r.atRoot) return kAccessDenied;
  if (int err = InjectedFailure(Call::kMakeDir)) return CodeFromErrno(err, Call::kMakeDir, true);
  int code = CodeFromErrno(DriveOf(r.path).MakeDirectory(r.path), Call::kMakeDir, true);
  if (code == 0) NoteAdded(r.parent, r.last);
  return code;
}

int FileSize(std::string_view dosPath, std::uint64_t* size) {
  *size = 0;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (!r.exists || r.st.isLink) {
    if (int off = OffDriveCode(r)) return off;
  }
  if (!r.exists) return CodeFromErrno(r.statErr, Call::kStat);
  if (!HeldStatus(r)) return HeldFailureCode(r);
  if (!IsRegular(r.st)) return kAccessDenied;
  *size = r.st.file.size;
  return 0;
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int FindEntries(std::string_view pattern, std::uint16_t attributes, std::vector<DirEntry>* out) {
  out->clear();
  std::size_t nul = pattern.find('\0');
  if (nul != std::string_view::npos) pattern = pattern.substr(0, nul);
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  std::string_view dirPart = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePart = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (namePart.empty()) return kNoMoreFiles;

  if (!HasWildcard(namePart) && namePart != "." && namePart != "..") {
    Resolved r = Resolve(pattern);
    if (r.code) return r.code;
    if (!r.exists || r.st.isLink) {
      if (int off = OffDriveCode(r)) return off;
    }
    if (!r.exists) return r.statErr == ENOENT ? kFileNotFound : CodeFromErrno(r.statErr, Call::kStat, true);
    if (!HeldStatus(r)) return HeldFailureCode(r);
    DirEntry e = FatEntry(r.st.file, r.last);
    if (!FindAdmits(e.attribute, attributes)) return kFileNotFound;
    out->push_back(std::move(e));
    return 0;
  }

  // The directory part alone: "" is the current directory, "D:" drive D's.
  std::string dirText(dirPart);
  if (dirText.empty()) dirText.assign(1, '.');
  else if (dirText.size() == 2 && dirText[1] == ':') dirText += '.';
  Resolved d = Resolve(dirText);
  if (d.code) return d.code == kFileNotFound ? kPathNotFound : d.code;
  if (!d.exists || !IsDirectory(d.st) || OffDriveCode(d) != 0) return kPathNotFound;

  // A host directory is opened once, holding the drive's link rule, and listed and its
  // names stat'ed through that descriptor: no name on the way can be swapped for a link.
  std::vector<std::string> names;
  HostDirectoryDrive* held = RuledDrive(d);
  int dirFd = -1;
  int err = 0;
  if (!held) {
    err = ListHostDirectory(d.path, &names);
  } else if (!(err = InjectedFailure(Call::kList)) && !(err = held->OpenDirectory(d.path, &dirFd))) {
    err = HostDirectoryDrive::ListOpen(dirFd, &names);
  }
  struct Closer {
    int fd;
    ~Closer() { if (fd >= 0) close(fd); }
  } closer{dirFd};
  if (err == EXDEV) return kPathNotFound;
  if (err) return CodeFromErrno(err, Call::kList, true);
  std::vector<std::string> matching;
  for (const auto& n : names)
    if (WildcardMatch(namePart, n)) matching.push_back(n);
  StoreIndex(d.path, d.st, std::move(names));  // a fresh listing renews the index for free
  std::sort(matching.begin(), matching.end());

  if ((attributes & kAttrDirectory) && !d.atRoot) {
    // FAT keeps "." and ".." in every directory but the root; Linux lists them
    // everywhere, so they are added here by that rule rather than taken from readdir.
    for (const char* dot : {".", ".."}) {
      if (!WildcardMatch(namePart, dot)) continue;
      NodeStatus st;
      std::string p = std::string(dot) == "." ? d.path : NormaliseHost(d.path + "/..");
      if (StatHost(p, &st) == 0) out->push_back(FatEntry(st.file, dot));
    }
  }
  for (auto& n : matching) {
    NodeStatus st;
    std::string path = JoinHost(d.path, n);
    if (held) {
      // A dangling link, or one that leads off the drive, is not found.
      if (InjectedFailure(Call::kStat) != 0 || held->StatIn(dirFd, d.path, n, &st) != 0) continue;
    } else {
      if (StatHost(path, &st) != 0) continue;  // a dangling link is not found
      if (st.isLink && d.drive && !d.drive->Holds(path)) continue;
    }
    DirEntry e = FatEntry(st.file, n);
    if (FindAdmits(e.attribute, attributes)) out->push_back(std::move(e));
  }
  return out->empty() ? kNoMoreFiles : 0;
}

struct DirectoryHandle::State {
  int fd = -1;
  std::string dosDir;     // as given, for the lookups by whole path
  std::string path;       // host path, the name index's key
  Drive* drive = nullptr;  // as in Resolved
  HostDirectoryDrive* held = nullptr;  // the drive whose link rule `fd` was opened with
  NodeStatus st;
};

DirectoryHandle::DirectoryHandle() = default;

DirectoryHandle::~DirectoryHandle() {
  if (state_ && state_->fd >= 0) close(state_->fd);
  delete state_;
}

int DirectoryHandle::Open(std::string_view dosDir) {
  if (state_ && state_->fd >= 0) close(state_->fd);
  delete state_;
  state_ = nullptr;
  std::string text(dosDir.substr(0, std::min(dosDir.find('\0'), dosDir.size())));
  Resolved d = Resolve(text.empty() ? std::string(".") : text);
  if (d.code) return d.code == kFileNotFound ? kPathNotFound : d.code;
  if (!d.exists || !IsDirectory(d.st) || OffDriveCode(d) != 0) return kPathNotFound;
  if (int err = InjectedFailure(Call::kOpenRead)) return CodeFromErrno(err, Call::kOpenRead, true);
  // A directory of a CD image is read from the image, which holds its records; a host
  // directory is opened, and its names are looked up relative to it.
  int fd = -1;
  HostDirectoryDrive* held = nullptr;
  if (!ImageDriveFor(d.path)) {
    // Opened holding the drive's link rule: the directory checked is the one read.
    held = &DriveFor(d.path);
    if (int err = held->OpenDirectory(d.path, &fd)) {
      return err == EXDEV ? kPathNotFound : CodeFromErrno(err, Call::kOpenRead, true);
    }
  }
  state_ = new State;
  state_->held = held;
  state_->fd = fd;
  state_->dosDir = text;
  state_->path = d.path;
  state_->drive = d.drive;
  state_->st = d.st;
  return 0;
}

int DirectoryHandle::FindFirst(std::string_view name, std::uint16_t attributes, DirEntry* out) {
  if (!state_) return kPathNotFound;
  bool byPath = name.empty() || name == "." || name == ".." ||
                name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos ||
                (HasWildcard(name) && (attributes & kAttrDirectory));
  if (byPath) {
    std::string pattern = state_->dosDir;
    if (!pattern.empty() && !IsPathSeparator(pattern.back())) pattern += '\\';
    std::vector<DirEntry> found;
    int code = FindEntries(pattern + std::string(name), attributes, &found);
    if (code == 0) *out = std::move(found.front());
    return code;
  }
  // The directory was checked when it was opened: its index stands for this visit.
  int err = 0;
  const CachedIndex* idx = IndexOf(state_->path, state_->st, &err);
  if (!idx) return CodeFromErrno(err, Call::kList, true);
  std::vector<std::string> candidates;
  if (HasWildcard(name)) {
    for (std::string& n : idx->names.Names())
      if (WildcardMatch(name, n)) candidates.push_back(std::move(n));
  } else if (auto onDisk = idx->names.LookUp(name)) {
    candidates.push_back(std::move(*onDisk));
  } else {
    return kFileNotFound;
  }
  for (std::string& n : candidates) {
    if (int e = InjectedFailure(Call::kStat)) {
      if (!HasWildcard(name)) return CodeFromErrno(e, Call::kStat, true);
      continue;
    }
    NodeStatus node;
    if (state_->fd < 0) {
      if (DriveOf(state_->path).Stat(JoinHost(state_->path, n), &node) != 0) continue;
    } else {
      // A dangling link, or one that leads off the drive, is not found.
      if (state_->held->StatIn(state_->fd, state_->path, n, &node) != 0) continue;
    }
    DirEntry e = FatEntry(node.file, std::move(n));
    if (FindAdmits(e.attribute, attributes)) {
      *out = std::move(e);
      return 0;
    }
  }
  return HasWildcard(name) ? kNoMoreFiles : kFileNotFound;
}

int OpenFileSize(int fd, std::uint64_t* size) {
  *size = 0;
  if (int err = InjectedFailure(Call::kStat)) return CodeFromErrno(err, Call::kStat);
  // A file opened for reading was measured when it was opened.
  if (auto it = g_openSizes.find(fd); it != g_openSizes.end()) {
    *size = it->second;
    return 0;
  }
  CountStat();
  struct stat st {};
  if (fstat(fd, &st) != 0) return CodeFromErrno(errno, Call::kStat);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

long long ClockSeconds() { return static_cast<long long>(std::time(nullptr)); }

LocalTime LocalTimeOf(long long epochSeconds) {
  LocalTime l;
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return l;
  l.valid = true;
  l.year = static_cast<long long>(tm.tm_year) + 1900;
  l.month = tm.tm_mon + 1;
  l.day = tm.tm_mday;
  l.hour = tm.tm_hour;
  l.minute = tm.tm_min;
  l.second = tm.tm_sec;
  l.dayOfWeek = tm.tm_wday;
  return l;
}

const char* EnvironmentVariable(const char* name) { return std::getenv(name); }

char CurrentDrive() { return CurrentPlace().drive; }

std::string DriveRootPath(char letter) {
  auto root = RootOf(letter);
  return root ? root->root : std::string();
}

bool DriveDirectory(char letter, std::string* dir) {
  dir->clear();
  auto root = RootOf(letter);
  if (!root) return false;
  std::string cwd = WorkingDirectory();
  for (const std::string* base : {&root->root, &root->real}) {
    if (HostPathWithin(cwd, *base) && cwd != *base) {
      *dir = cwd.substr(*base == "/" ? 1 : base->size() + 1);
      std::replace(dir->begin(), dir->end(), '/', '\\');
      break;
    }
  }
  // The longest root holding the working directory is the current drive; for another
  // drive whose root also holds it (C: at "/"), the same place is its current directory.
  return true;
}

std::string WorkingDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) return buf;
  return ".";
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<std::size_t>(n));
}

void RaiseHandleLimit(unsigned n) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  if (n <= lim.rlim_cur) return;
  lim.rlim_cur = std::min<rlim_t>(n, lim.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lim);
}

std::string UnreadableImageLine() {
  for (char l = 'A'; l <= 'Z'; ++l) {
    auto root = RootOf(l);
    if (!root || !root->image) continue;
    const std::string& failure = ImageDriveAt(root->root, l).Failure();
    if (!failure.empty()) return failure;
  }
  return "";
}

std::string ImageDriveFailure(char letter) {
  auto root = RootOf(letter);
  if (!root || !root->image) return "";
  return ImageDriveAt(root->root, letter).Probe();
}

void SetIndexedNameLimit(std::size_t names) { g_nameLimit = names != 0 ? names : kMaxIndexedNames; }

void ForgetDirectory(const std::string& hostDir) {
  if (hostDir.empty()) {
    g_index.clear();
    g_recent.clear();
    g_pinned.clear();
    g_indexedNames = 0;
  } else {
    DropIndex(hostDir);
  }
  // The drives are forgotten with it: a tree removed and made again under the same name
  // is a new root.
  CloseDrives();
  g_resolvedDirs.clear();
  g_rootCache.clear();
}

// ---------------------------------------------------------------------------------------
// Files the user names on the command line.

namespace {

// What "<" reads from and ">" writes to without replacing it.
bool IsStreamKind(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode); }

// open() that a signal cannot interrupt: opening a FIFO waits for its other end.
int OpenRetrying(const std::string& path, int flags) {
  int f;
  do f = open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (f < 0 && errno == EINTR);
  return f;
}

}  // namespace

int OpenUserInput(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (int off = OffDriveCode(r)) return off;
  if (!r.exists) return CodeFromErrno(r.statErr, Call::kOpenRead);
  if (IsDirectory(r.st)) return kAccessDenied;
  if (ImageDriveFor(r.path)) return OpenChecked(r.path, false, Call::kOpenRead, fd);
  if (int err = InjectedFailure(Call::kOpenRead)) return CodeFromErrno(err, Call::kOpenRead);
  // Blocking, unlike the program's own files: the writer of a FIFO may come later. On a
  // drive the open holds its link rule itself.
  int f = -1;
  if (r.drive) {
    int err;
    do err = DriveFor(r.path).OpenHeld(r.path, O_RDONLY, &f);
    while (err == EINTR);
    if (err == EXDEV) return kFileNotFound;
    if (err) return CodeFromErrno(err, Call::kOpenRead);
  } else {
    f = OpenRetrying(r.path, O_RDONLY);
    if (f < 0) return CodeFromErrno(errno, Call::kOpenRead);
  }
  struct stat st {};
  if (fstat(f, &st) != 0 || !IsStreamKind(st.st_mode)) {
    close(f);
    return kAccessDenied;
  }
  *fd = f;
  return 0;
}

int OpenUserOutput(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (r.atRoot) return kAccessDenied;
  if (r.exists && IsDirectory(r.st)) return kAccessDenied;
  if (ImageDriveFor(r.path)) return kAccessDenied;  // a CD image is read-only
  if (int err = InjectedFailure(Call::kCreate)) return CodeFromErrno(err, Call::kCreate);
  // Without O_TRUNC: what was opened is looked at first, and only a regular file that
  // may be written is emptied. A device or FIFO is written to as the shell's ">" does.
  int f = OpenRetrying(r.path, O_WRONLY | O_CREAT);
  if (f < 0) {
    int code = CodeFromErrno(errno, Call::kCreate);
    return code == kFileNotFound ? kPathNotFound : code;  // a directory on the way is missing
  }
  // The name may be a link whose target was made elsewhere: the index is listed anew.
  if (!r.exists) ForgetDirectory(r.parent);
  struct stat st {};
  int code = 0;
  if (fstat(f, &st) != 0 || !IsStreamKind(st.st_mode)) {
    code = kAccessDenied;
  } else if (S_ISREG(st.st_mode)) {
    // DOS cannot write over a read-only file; root on Linux could, whatever the bits.
    if (r.exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) code = kAccessDenied;
    else if (ftruncate(f, 0) != 0) code = CodeFromErrno(errno, Call::kCreate);
  }
  if (code != 0) {
    close(f);
    return code;
  }
  *fd = f;
  return 0;
}

namespace {

/// True when the file of `st` is open on standard input, output or error: /dev/stdout,
/// or a name of the file the shell redirected the console to. Replacing it would leave
/// the console writing to a file no longer named.
bool IsStandardFile(const struct stat& st) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat s {};
    if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) return true;
  }
  return false;
}

/// A new temporary name in host directory `dir`, made exclusively and never through a
/// link, with mode `mode` (less the umask); gives 0 or an errno.
int CreateTemporaryBeside(const std::string& dir, mode_t mode, std::string* path, int* fd) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char leaf[40];
    std::snprintf(leaf, sizeof leaf, ".quillon-%05X%03X.tmp", static_cast<unsigned>(getpid()) & 0xFFFFFu,
                  ++counter & 0xFFFu);
    std::string p = JoinHost(dir, leaf);
    int f = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (f >= 0) {
      *path = std::move(p);
      *fd = f;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

int OpenUserOutputStaged(std::string_view dosPath, UserOutput* out) {
  *out = UserOutput{};
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (r.atRoot) return kAccessDenied;
  if (r.exists && IsDirectory(r.st)) return kAccessDenied;
  if (ImageDriveFor(r.path)) return kAccessDenied;  // a CD image is read-only
  // Where the output ends: the name itself, or the file a link at it leads to (a link
  // whose target is missing is written through, as ">" makes its target).
  std::string target = r.path;
  struct stat st {};
  bool exists = false;
  if (r.exists) {
    char real[PATH_MAX];
    if (r.st.isLink && realpath(r.path.c_str(), real) == nullptr) return OpenUserOutput(dosPath, &out->fd);
    if (r.st.isLink) target = real;
    if (stat(target.c_str(), &st) != 0) return OpenUserOutput(dosPath, &out->fd);
    exists = true;
  } else {
    struct stat name {};
    if (r.statErr != ENOENT || lstat(r.path.c_str(), &name) == 0) return OpenUserOutput(dosPath, &out->fd);
  }
  if (exists) {
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || IsStandardFile(st)) return OpenUserOutput(dosPath, &out->fd);
    // DOS cannot write over a read-only file; root on Linux could, whatever the bits.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kAccessDenied;
  }
  std::size_t slash = target.find_last_of('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  if (int err = InjectedFailure(Call::kCreate)) return CodeFromErrno(err, Call::kCreate);
  // A new file gets the mode ">" would give it (0666 less the umask); a replacement the
  // mode and owner of the file it replaces.
  mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  int err = CreateTemporaryBeside(dir, exists ? 0600 : mode, &out->staged, &out->fd);
  if (err == ENOENT || err == ENOTDIR) return kPathNotFound;  // a directory on the way is missing
  if (err) return OpenUserOutput(dosPath, &out->fd);  // no replacement can be made there
  bool kept = true;
  if (exists) {
    struct stat now {};
    kept = fstat(out->fd, &now) == 0 &&
           ((now.st_uid == st.st_uid && now.st_gid == st.st_gid) || fchown(out->fd, st.st_uid, st.st_gid) == 0) &&
           fchmod(out->fd, mode) == 0;
  }
  if (!kept) {
    // Not the owner, and not allowed to make the file that of its owner: a replacement
    // would change who owns the list, so it is written where it is, as before.
    AbandonUserOutput(out);
    return OpenUserOutput(dosPath, &out->fd);
  }
  out->target = target;
  out->signalNumber = RemoveOnSignal(out->staged);
  ForgetDirectory(dir);
  return 0;
}

int FinishUserOutput(UserOutput* out) {
  if (out->fd < 0) return 0;
  if (out->staged.empty()) {
    int code = CloseFile(out->fd);
    out->fd = -1;
    return code;
  }
  // On disk before the name moves, so that a power loss leaves the old file or the new.
  if (int err = InjectedFailure(Call::kClose)) {
    AbandonUserOutput(out);
    return CodeFromErrno(err, Call::kClose);
  }
  if (fsync(out->fd) != 0 && errno != EINVAL && errno != EROFS) {
    int code = CodeFromErrno(errno, Call::kClose);
    AbandonUserOutput(out);
    return code;
  }
  int fd = out->fd;
  out->fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    int code = CodeFromErrno(errno, Call::kClose);
    AbandonUserOutput(out);
    return code;
  }
  if (rename(out->staged.c_str(), out->target.c_str()) != 0) {
    int code = CodeFromErrno(errno, Call::kClose);
    AbandonUserOutput(out);
    return code;
  }
  // The directory is not flushed: until it is, a power loss leaves the earlier file
  // under the name, which is whole as well.
  KeepOnSignal(out->signalNumber);
  std::size_t slash = out->target.find_last_of('/');
  ForgetDirectory(slash == 0 ? "/" : out->target.substr(0, slash));
  out->staged.clear();
  return 0;
}

void AbandonUserOutput(UserOutput* out) {
  if (out->fd >= 0) close(out->fd);
  out->fd = -1;
  if (out->staged.empty()) return;
  unlink(out->staged.c_str());
  KeepOnSignal(out->signalNumber);
  std::size_t slash = out->staged.find_last_of('/');
  ForgetDirectory(slash == 0 ? "/" : out->staged.substr(0, slash));
  out->staged.clear();
}

bool NamesOpenFile(std::string_view dosPath, std::string_view openPath, int openFd) {
  Resolved r = Resolve(dosPath);
  Resolved open = Resolve(openPath);
  if (!r.path.empty() && UpCased(r.path) == UpCased(open.path)) return true;
  struct stat st {};
  return r.exists && IsRegular(r.st) && fstat(openFd, &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_dev) == r.st.device && static_cast<std::uint64_t>(st.st_ino) == r.st.inode;
}

}  // namespace cw::host

// -----------------------------------------------------------------------------------------
// Staged outputs: new files under a temporary name, renamed into place, and the files a
// terminating signal must not leave behind.

#include <signal.h>

#include <atomic>
#include <cstring>

namespace cw::host {
namespace {

// One file to remove on a signal. Nodes are made in the program's own flow and pushed
// at the head of a list that the handler walks; they are never freed, so the handler can
// never meet a node being taken apart. Only `live` changes after a node is published.
struct SignalRemoval {
  char* path = nullptr;
  std::atomic<bool> live{true};
  SignalRemoval* next = nullptr;
};
std::atomic<SignalRemoval*> g_removals{nullptr};
std::vector<SignalRemoval*> g_removalByNumber;  // the program's side only

// Runs inside the handler of every signal that ends the program (the terminal layer's
// one table), before the terminal's mode is put back and the signal takes its course.
void RemoveStagedFilesOnSignal() {
  int savedErrno = errno;
  for (SignalRemoval* r = g_removals.load(); r != nullptr; r = r->next) {
    if (r->live.load()) unlink(r->path);
  }
  errno = savedErrno;
}

void InstallRemovalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetSignalCleanup(RemoveStagedFilesOnSignal);
}

/// True when an existing entry may not be replaced by an output, as DOS would refuse to
/// delete it: anything but a plain file, or a read-only one.
bool RefusedAsOutput(const Resolved& r) {
  return r.exists && (!IsRegular(r.st) || (FatAttributes(r.st.file, r.last) & kAttrReadOnly));
}

}  // namespace

int CreateNewFile(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r = Resolve(dosPath);
  if (r.code) return r.code;
  if (r.atRoot || r.exists) return kAccessDenied;
  if (int err = InjectedFailure(Call::kCreate)) return CodeFromErrno(err, Call::kCreate);
  int err = DriveOf(r.path).CreateNew(r.path, fd);
  if (err) return err == ENOENT ? kPathNotFound : CodeFromErrno(err, Call::kCreate);
  NoteAdded(r.parent, r.last);
  return 0;
}

int RenameFile(std::string_view from, std::string_view to) {
  Resolved f = Resolve(from);
  if (f.code) return f.code;
  // The final name's old file is deleted by the rename: its errors map as a delete's.
  if (!f.exists) return CodeFromErrno(f.statErr, Call::kDelete);
  Resolved t = Resolve(to);
  if (t.code) return t.code;
  if (t.atRoot || RefusedAsOutput(t)) return kAccessDenied;
  int code = CodeFromErrno(DriveOf(f.path).Rename(f.path, t.path), Call::kDelete, true);
  if (code == 0) {
    NoteRemoved(f.parent, f.last);
    NoteAdded(t.parent, t.last);
  }
  return code;
}

std::size_t RemoveOnSignal(std::string_view dosPath) {
  InstallRemovalHandlers();
  std::string path = MapPath(dosPath).path;
  auto* node = new SignalRemoval;
  node->path = new char[path.size() + 1];
  std::memcpy(node->path, path.c_str(), path.size() + 1);
  node->next = g_removals.load();
  g_removals.store(node);  // published whole: the handler sees it complete or not at all
  g_removalByNumber.push_back(node);
  return g_removalByNumber.size() - 1;
}

void KeepOnSignal(std::size_t number) {
  if (number < g_removalByNumber.size()) g_removalByNumber[number]->live.store(false);
}

std::size_t RemoveHostFileOnSignal(const std::string& hostPath) {
  InstallRemovalHandlers();
  auto* node = new SignalRemoval;
  node->path = new char[hostPath.size() + 1];
  std::memcpy(node->path, hostPath.c_str(), hostPath.size() + 1);
  node->next = g_removals.load();
  g_removals.store(node);
  g_removalByNumber.push_back(node);
  return g_removalByNumber.size() - 1;
}

OutputName LookUpOutputName(std::string_view dosPath) {
  OutputName name;
  Resolved r = Resolve(dosPath);
  name.code = r.code;
  if (name.code == 0 && (r.atRoot || RefusedAsOutput(r))) name.code = kAccessDenied;
  name.path = std::move(r.path);
  name.parent = std::move(r.parent);
  name.last = std::move(r.last);
  return name;
}

namespace {

/// The directory and the last component of a host path made by the program itself.
std::pair<std::string, std::string> SplitHost(const std::string& hostPath) {
  std::size_t cut = hostPath.find_last_of('/');
  if (cut == std::string::npos) return {".", hostPath};
  return {cut == 0 ? std::string("/") : hostPath.substr(0, cut), hostPath.substr(cut + 1)};
}

}  // namespace

int CreateNewFileAt(const std::string& hostPath, int* fd) {
  *fd = -1;
  if (int err = InjectedFailure(Call::kCreate)) return CodeFromErrno(err, Call::kCreate);
  int err = DriveOf(hostPath).CreateNew(hostPath, fd);
  if (err) return err == EEXIST ? kAccessDenied : err == ENOENT ? kPathNotFound : CodeFromErrno(err, Call::kCreate);
  auto [dir, leaf] = SplitHost(hostPath);
  NoteAdded(dir, leaf);
  return 0;
}

int RenameMadeFile(const std::string& fromHost, const OutputName& to) {
  if (to.code) return to.code;
  int code = CodeFromErrno(DriveOf(fromHost).Rename(fromHost, to.path), Call::kDelete, true);
  if (code == 0) {
    auto [dir, leaf] = SplitHost(fromHost);
    NoteRemoved(dir, leaf);
    NoteAdded(to.parent, to.last);
  }
  return code;
}

int RemoveMadeFile(const std::string& hostPath) {
  if (int err = InjectedFailure(Call::kDelete)) return CodeFromErrno(err, Call::kDelete);
  int code = CodeFromErrno(DriveOf(hostPath).Remove(hostPath), Call::kDelete);
  if (code == 0) {
    auto [dir, leaf] = SplitHost(hostPath);
    NoteRemoved(dir, leaf);
  }
  return code;
}

namespace {

/// Runs `flush` on a descriptor of directory `dosDir`; gives the program code.
int OnDirectory(std::string_view dosDir, int (*flush)(int)) {
  Resolved r = Resolve(dosDir);
  if (r.code) return r.code;
  if (ImageDriveFor(r.path)) return kAccessDenied;
  int fd = open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return CodeFromErrno(errno, Call::kOpenRead, errno == ENOENT);
  int err = flush(fd) == 0 ? 0 : errno;
  close(fd);
  // A file system that cannot flush a directory (EINVAL) has nothing to flush there.
  return err == 0 || err == EINVAL ? 0 : CodeFromErrno(err, Call::kWrite);
}

sigset_t g_heldBefore;
int g_holdDepth = 0;
void (*g_stepHook)(int) = nullptr;

}  // namespace

int FlushFileSystemOf(std::string_view dosDir) { return OnDirectory(dosDir, syncfs); }

int FlushDirectory(std::string_view dosDir) { return OnDirectory(dosDir, fsync); }

void HoldSignals() {
  if (g_holdDepth++ > 0) return;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &g_heldBefore);
}

void ReleaseSignals() {
  if (g_holdDepth == 0 || --g_holdDepth > 0) return;
  sigprocmask(SIG_SETMASK, &g_heldBefore, nullptr);
}

void SetStepHook(void (*hook)(int step)) { g_stepHook = hook; }

void ReachedStep(int step) {
  if (g_stepHook != nullptr) g_stepHook(step);
}

}  // namespace cw::host

#include <sys/file.h>

#include <cstdio>

namespace cw::host {

bool NameTaken(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (r.code) return false;
  struct stat st {};
  return r.exists || r.atRoot || lstat(r.path.c_str(), &st) == 0;
}

namespace {

constexpr int kLockTries = 10;

/// The process id that lock file `lockName` in the open directory `dirFd` holds: a
/// number and a line end, nothing else; 0 when it holds anything else or is missing.
long ReadLockHolder(int dirFd, std::string_view lockName) {
  std::string name(lockName);
  int f = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (f < 0) return 0;
  // Only a plain file is read: a device or FIFO planted there says nothing.
  struct stat st {};
  char text[32] = {};
  ssize_t n = fstat(f, &st) == 0 && S_ISREG(st.st_mode) ? read(f, text, sizeof text - 1) : 0;
  close(f);
  if (n < 2 || text[n - 1] != '\n') return 0;
  long pid = 0;
  for (ssize_t i = 0; i + 1 < n; ++i) {
    if (text[i] < '0' || text[i] > '9' || pid > 99'999'999) return 0;
    pid = pid * 10 + (text[i] - '0');
  }
  return pid;
}

/// Why the entry at the lock file's name (open directory `dirFd`, the lock held) is not
/// a lock file a killed run left, or "" when it is one and may be removed.
std::string LeftLockProblem(int dirFd, const std::string& name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (!S_ISREG(st.st_mode)) return "neither a plain file nor a directory";
  if (st.st_nlink != 1) return "a file with " + std::to_string(st.st_nlink) + " hard links";
  if (st.st_size > 20 || ReadLockHolder(dirFd, name) == 0) return "a file that holds something else than a process id";
  return "";
}

}  // namespace

int LockDirectory(std::string_view dosDir, std::string_view lockName, long* holder, std::string* refusal) {
  *holder = 0;
  refusal->clear();
  Resolved r = Resolve(dosDir);
  if (r.code) return r.code;
  if (r.atRoot || ImageDriveFor(r.path)) return kAccessDenied;
  // The directory itself is locked, not a file in it: nothing at the lock file's name,
  // a link or another name of some file, is ever opened for writing.
  int dirFd = open(r.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    int err = errno;
    return err == ENOENT || err == ENOTDIR ? kPathNotFound : CodeFromErrno(err, Call::kCreate);
  }
  // Another run's question "is this directory held?" takes the lock for an instant
  // (`LockHolderOf`): a few tries over some milliseconds are not stopped by that.
  for (int attempt = 0;; ++attempt) {
    if (flock(dirFd, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if (err == EWOULDBLOCK && attempt < kLockTries) {
      struct timespec pause = {0, 2'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    if (err == EWOULDBLOCK) *holder = ReadLockHolder(dirFd, lockName);
    close(dirFd);
    return err == EWOULDBLOCK ? kLockViolation : CodeFromErrno(err, Call::kCreate);
  }
  // Held now: a file at the name is a killed run's, or something else that is refused.
  const std::string name(lockName);
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *refusal = LeftLockProblem(dirFd, name, st);
    if (!refusal->empty() || unlinkat(dirFd, name.c_str(), 0) != 0) {
      int err = refusal->empty() ? errno : 0;
      close(dirFd);
      return err == 0 ? kAccessDenied : CodeFromErrno(err, Call::kDelete);
    }
    NoteRemoved(r.path, name);
  }
  int f = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (f < 0) {
    int err = errno;
    close(dirFd);
    return CodeFromErrno(err, Call::kCreate);
  }
  NoteAdded(r.path, name);
  char text[32];
  int len = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  ssize_t written = write(f, text, static_cast<std::size_t>(len));
  int err = written == len ? 0 : written < 0 ? errno : ENOSPC;
  if (close(f) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) {
    // The file is this run's own: a limit on file sizes or a full disk leaves nothing.
    unlinkat(dirFd, name.c_str(), 0);
    NoteRemoved(r.path, name);
    close(dirFd);
    return CodeFromErrno(err, Call::kWrite);
  }
  return 0;  // the directory's descriptor stays open, and the lock held, until the process ends
}

long LockHolderOf(const std::string& hostDir, std::string_view lockName) {
  int dirFd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  long pid = 0;
  // The holder writes its number right after it took the lock: up to a second for that.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
      flock(dirFd, LOCK_UN);
      pid = 0;
      break;
    }
    if (errno != EWOULDBLOCK) break;
    pid = ReadLockHolder(dirFd, lockName);
    if (pid != 0) break;
    pid = -1;  // held, the number not written yet
    struct timespec pause = {0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  close(dirFd);
  return pid;
}

}  // namespace cw::host
