// The host layer's resolver (host_resolver.h): DOS paths onto drives and its caches,
// program codes from errno, and the open files with the drives that opened them.
#include "support/host_resolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "support/dos_path.h"
#include "support/drive_image.h"
#include "support/host.h"
#include "support/host_faults.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace cw::host {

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

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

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

namespace {

std::map<std::string, DriveRoot> g_rootCache;  // keyed by the variable's value
// Asked for at every look-up: an absolute root whose variable is as it was last time is
// answered without a copy of the value. Forgotten with the cache.
std::string g_lastRootValue[26];
const DriveRoot* g_lastRoot[26] = {};

void Pin(const std::string& dir);

}  // namespace

/// The host root of drive `letter`, or null when the drive does not exist.
const DriveRoot* RootOf(char letter) {
  letter = UpCase(letter);
  if (!IsLetter(letter)) return nullptr;
  char var[] = "DOS_DRIVE_?";
  var[sizeof var - 2] = letter;
  const char* value = EnvironmentVariable(var);
  std::size_t slot = static_cast<std::size_t>(letter - 'A');
  if (value && value[0] == '/' && g_lastRoot[slot] && g_lastRootValue[slot] == value) return g_lastRoot[slot];
  std::string v = value ? value : "";
  if (v.empty()) {
    if (letter != 'C') return nullptr;
    v.assign(1, '/');
  }
  // A root given relative to the working directory is made absolute against it; with
  // no working directory known (removed from under the program) there is no such drive.
  if (v[0] != '/' && WorkingDirectory()[0] != '/') return nullptr;
  std::string key = v[0] == '/' ? v : WorkingDirectory() + '\n' + v;
  auto it = g_rootCache.find(key);
  if (it != g_rootCache.end()) {
    if (v[0] == '/' && value) {
      g_lastRootValue[slot] = value;
      g_lastRoot[slot] = &it->second;
    }
    return &it->second;
  }
  DriveRoot d;
  d.root = NormaliseHost(v[0] == '/' ? v : JoinHost(WorkingDirectory(), v));
  char buf[PATH_MAX];
  d.real = realpath(d.root.c_str(), buf) ? std::string(buf) : d.root;
  // A regular file is a CD image: drive X is its file system, opened once for the run.
  struct stat st {};
  d.image = stat(d.root.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (d.image) d.real = d.root;
  const DriveRoot& kept = g_rootCache[key] = d;
  if (!d.image) Pin(d.root);
  if (d.image) ImageDriveAt(d.root, letter);
  else DriveAt(d.root, d.real);
  return &kept;
}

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

namespace {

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
std::unordered_set<std::string> g_trusted;
constexpr std::size_t kMaxIndexedNames = 16'384;  // of unpinned directories, one for each
std::size_t g_nameLimit = kMaxIndexedNames;        // directory and one for each name
std::size_t g_indexedNames = 0;
// Counts the indexes stored and dropped, so that a holder of one knows it still stands.
std::uint64_t g_indexGeneration = 0;

std::size_t Weight(const CachedIndex& idx) { return idx.names.Size() + 1; }

}  // namespace

/// Lists a host directory without "." and ".."; gives 0 or an errno.
int ListHostDirectory(const std::string& dir, std::vector<std::string>* names) {
  if (int err = InjectedFailure(Call::kList)) return err;
  return DriveOf(dir).List(dir, names);
}

namespace {

void DropIndex(const std::string& dir) {
  if (auto it = g_index.find(dir); it != g_index.end()) {
    ++g_indexGeneration;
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

}  // namespace

std::uint64_t IndexGeneration() { return g_indexGeneration; }

const CachedIndex& StoreIndex(const std::string& dir, const NodeStatus& st, std::vector<std::string> names) {
  DropIndex(dir);
  ++g_indexGeneration;
  auto [it, added] = g_index.try_emplace(dir);
  CachedIndex& idx = it->second;
  idx.device = st.device;
  idx.inode = st.inode;
  idx.changeStamp = st.changeStamp;
  idx.names = NameIndex(std::move(names));
  idx.status = st;
  idx.trusted = g_trusted.count(dir) != 0;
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
    if (idx.trusted || SameDirectory(idx, st)) {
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

void TrustDirectory(const std::string& dir) {
  Pin(dir);
  g_trusted.insert(dir);
  if (auto it = g_index.find(dir); it != g_index.end()) it->second.trusted = true;
}

void ListDirectoryAgain(const std::string& dir) { DropIndex(dir); }

int DirectoryStatus(const std::string& dir, NodeStatus* st) {
  if (auto it = g_index.find(dir); it != g_index.end() && it->second.trusted) {
    *st = it->second.status;
    return 0;
  }
  return StatHost(dir, st);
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

void NoteMadeUnindexed(const std::string& dir) {
  Pin(dir);
  if (auto it = g_index.find(dir); it != g_index.end()) it->second.ownChange = true;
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

namespace {

struct DeletedName {
  std::string dir;     // host directory, as the name index keys it
  std::string folded;  // FoldCase of the name
  std::string name;    // the name as it was on disk
};
std::vector<DeletedName> g_deleted;  // oldest first
constexpr std::size_t kMaxDeletedNames = 16;

}  // namespace

void RememberDeletedName(const std::string& dir, const std::string& name) {
  std::string folded = UpCased(name);
  std::erase_if(g_deleted, [&](const DeletedName& d) { return d.dir == dir && d.folded == folded; });
  if (g_deleted.size() >= kMaxDeletedNames) g_deleted.erase(g_deleted.begin());
  g_deleted.push_back({dir, std::move(folded), name});
}

namespace {

/// The spelling a deleted file had when `name` differs from it only in letter case.
std::optional<std::string> DeletedSpelling(const std::string& dir, const std::string& name) {
  std::string folded = UpCased(name);
  for (const DeletedName& d : g_deleted)
    if (d.dir == dir && d.folded == folded) return d.name;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Resolving a DOS path.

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

// Built in place: a look-up builds the paths of its directories several times over.
std::string BuildHost(const std::string& floor, const std::vector<std::string>& comps, std::size_t count) {
  std::size_t size = floor.size();
  for (std::size_t i = 0; i < count; ++i) size += comps[i].size() + 1;
  std::string p;
  p.reserve(size);
  p = floor;
  for (std::size_t i = 0; i < count; ++i) {
    if (p.empty() || p.back() != '/') p += '/';
    p += comps[i];
  }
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

void MatchOnDisk(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known,
                 bool forOpen);

/// Matches the components on disk below `floor` and stats the path, starting from a
/// directory resolved before when there is one.
void MatchRemembering(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known,
                      bool forOpen) {
  std::vector<std::string> spelt = comps;
  std::size_t spentKnown = known;
  std::string used = UseResolved(floor, comps, known);
  MatchOnDisk(r, floor, comps, known, forOpen);
  if (!used.empty() && r.code == kPathNotFound) {
    g_resolvedDirs.erase(used);
    r = Resolved{.drive = r.drive, .driveReal = r.driveReal};
    comps = spelt;
    MatchOnDisk(r, floor, comps, spentKnown, forOpen);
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
    if (dir.empty() || dir.back() != '/') dir += '/';
    dir += comps[i];
  }
  return std::string::npos;
}

/// Matches the components on disk below `floor` and stats the path. An exact path costs
/// one stat; only when that fails are the directories on the way matched by the name
/// index. When an index held lists a component in another spelling or not at all, the
/// exact path is not tried: the walk starts at the directory that holds it.
/// With `forOpen` the name found is not stat'ed: the caller's open that follows tells
/// whether it is there.
void MatchOnDisk(Resolved& r, const std::string& floor, std::vector<std::string>& comps, std::size_t known,
                 bool forOpen) {
  auto build = [&](std::size_t count) { return BuildHost(floor, comps, count); };
  r.atRoot = comps.empty();
  r.path = build(comps.size());
  if (!comps.empty()) {
    r.parent = build(comps.size() - 1);
    r.last = comps.back();
  }

  auto doStat = [&](const std::string& p) {
    if (forOpen) {
      r.statSkipped = true;
      return true;
    }
    r.statErr = StatHost(p, &r.st);
    return r.statErr == 0;
  };
  NodeStatus dirSt;
  bool haveDirSt = false;
  std::size_t unlisted = comps.empty() ? std::string::npos : FirstUnlisted(floor, comps, known);
  if (unlisted != std::string::npos) {
    // The directory holding the unlisted name must still be there as spelt (it is its
    // own index's key); when it is not, the exact path is matched as below.
    if (DirectoryStatus(build(unlisted), &dirSt) == 0 && IsDirectory(dirSt)) {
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
      err = DirectoryStatus(dir, &dirSt);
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

}  // namespace

namespace {

Resolved ResolveFor(std::string_view dosPath, bool forOpen) {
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
  MatchRemembering(r, start.floor, start.comps, start.known, forOpen);
  return r;
}

}  // namespace

/// Maps `dosPath` onto the host and stats it.
Resolved Resolve(std::string_view dosPath) { return ResolveFor(dosPath, false); }

Resolved ResolveForOpen(std::string_view dosPath) { return ResolveFor(dosPath, true); }

// ---------------------------------------------------------------------------------------
// The link rule of a drive. A CD from a stranger can hold symbolic links, and the
// programs run as root: a link to /etc/shadow, or a directory linked to a home
// directory, must not get the host's files, their names, sizes or dates into the lists
// that callers download. Whatever a link on a drive leads to outside that drive's root
// is absent for every read.

namespace {

}  // namespace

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
  return r.drive ? DriveOf(r.path).HostDirectory() : nullptr;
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
// Errors and open files.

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

namespace {

// The files opened on a drive: the methods of the drive that opened each, and for one
// opened for reading its size as it was opened, for `OpenFileSize`.
struct OpenFile {
  const FileMethods* methods = nullptr;
  bool measured = false;
  std::uint64_t size = 0;
};
std::unordered_map<int, OpenFile> g_openFiles;

}  // namespace

/// Opens a regular file by the drive that holds it; gives the program code.
int OpenChecked(const std::string& path, bool create, Call call, int* fd) {
  if (int err = InjectedFailure(call)) return CodeFromErrno(err, call);
  Drive& drive = DriveOf(path);
  std::uint64_t size = 0;
  int err = create ? drive.Create(path, fd) : drive.OpenRead(path, fd, &size);
  if (err == EXDEV) return kFileNotFound;  // a link swapped in since the lookup leads off the drive
  if (err) return CodeFromErrno(err, call);
  g_openFiles[*fd] = OpenFile{&drive.Files(), !create, size};
  return 0;
}

const FileMethods& MethodsOf(int fd) {
  auto it = g_openFiles.find(fd);
  return it != g_openFiles.end() ? *it->second.methods : DescriptorMethods();
}

bool OpenedSize(int fd, std::uint64_t* size) {
  auto it = g_openFiles.find(fd);
  if (it == g_openFiles.end() || !it->second.measured) return false;
  *size = it->second.size;
  return true;
}

void ForgetOpened(int fd) { g_openFiles.erase(fd); }

void SetIndexedNameLimit(std::size_t names) { g_nameLimit = names != 0 ? names : kMaxIndexedNames; }

void ForgetDirectory(const std::string& hostDir) {
  if (hostDir.empty()) {
    g_index.clear();
    ++g_indexGeneration;
    g_recent.clear();
    g_pinned.clear();
    g_trusted.clear();
    g_indexedNames = 0;
  } else {
    DropIndex(hostDir);
  }
  // The drives are forgotten with it: a tree removed and made again under the same name
  // is a new root.
  CloseDrives();
  g_resolvedDirs.clear();
  g_rootCache.clear();
  for (const DriveRoot*& root : g_lastRoot) root = nullptr;
}

}  // namespace cw::host
