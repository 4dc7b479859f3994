// The host layer's outputs on POSIX (host_outputs.h): the files a user names, the
// outputs made under a temporary name and renamed into place, the files a signal must
// not leave behind, and the lock of an output directory.
#include "support/host_outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/fat_terms.h"
#include "support/host.h"
#include "support/host_faults.h"
#include "support/host_resolver.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace cw::host {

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
  // A drive of another kind (a CD image) opens its own files, which no FIFO can be.
  HostDirectoryDrive* host = DriveOf(r.path).HostDirectory();
  if (!host) return OpenChecked(r.path, false, Call::kOpenRead, fd);
  if (int err = InjectedFailure(Call::kOpenRead)) return CodeFromErrno(err, Call::kOpenRead);
  // Blocking, unlike the program's own files: the writer of a FIFO may come later. On a
  // drive the open holds its link rule itself.
  int f = -1;
  if (r.drive) {
    int err;
    do err = host->OpenHeld(r.path, O_RDONLY, &f);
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

namespace {

// The name a user output is written at, or the code that refuses it: a drive's root, a
// directory, a name on a CD image (read-only).
int ResolveUserOutput(std::string_view dosPath, Resolved* r) {
  *r = Resolve(dosPath);
  if (r->code) return r->code;
  if (r->atRoot) return kAccessDenied;
  if (r->exists && IsDirectory(r->st)) return kAccessDenied;
  if (!DriveOf(r->path).Writable()) return kAccessDenied;
  return 0;
}

}  // namespace

int OpenUserOutput(std::string_view dosPath, int* fd) {
  *fd = -1;
  Resolved r;
  if (int code = ResolveUserOutput(dosPath, &r)) return code;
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
  Resolved r;
  if (int code = ResolveUserOutput(dosPath, &r)) return code;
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

// -----------------------------------------------------------------------------------------
// Staged outputs: new files under a temporary name, renamed into place, and the files a
// terminating signal must not leave behind.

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

// The files the program makes under short names in a few directories (the staged
// outputs: one per area, 65,000 of them in a run) are kept far more compactly: the
// directory's path once, and per file its leaf in a slot of a block. Blocks are
// allocated whole, published by a count, and never freed or moved, so the handler reads
// only slots that are complete.
constexpr std::size_t kMaxSignalDirectories = 64;
constexpr std::size_t kSlotsPerBlock = 4096;
constexpr std::size_t kMaxSlotBlocks = 1024;
constexpr std::size_t kSlotLeafBytes = 27;  // a leaf of up to 26 bytes and its NUL
// Numbers of slots start here, far above those of the list's nodes.
constexpr std::size_t kFirstSlotNumber = std::size_t{1} << 40;

struct RemovalSlot {
  std::atomic<bool> live{false};
  std::uint8_t directory = 0;
  char leaf[kSlotLeafBytes] = {};
};
struct RemovalBlock {
  RemovalSlot slots[kSlotsPerBlock];
};
std::atomic<const char*> g_slotDirectories[kMaxSignalDirectories];
std::vector<std::string> g_slotDirectoryNames;  // the program's side, to find one again
std::atomic<RemovalBlock*> g_slotBlocks[kMaxSlotBlocks];
std::atomic<std::size_t> g_slotCount{0};

// Unlinks directory `dir` + "/" + `leaf` from inside the handler: the path is put
// together on the stack.
void UnlinkInDirectory(const char* dir, const char* leaf) {
  char path[4096 + kSlotLeafBytes + 1];
  std::size_t n = std::strlen(dir);
  std::size_t m = std::strlen(leaf);
  if (n + 1 + m >= sizeof path) return;
  std::memcpy(path, dir, n);
  path[n] = '/';
  std::memcpy(path + n + 1, leaf, m + 1);
  unlink(path);
}

// Runs inside the handler of every signal that ends the program (the terminal layer's
// one table), before the terminal's mode is put back and the signal takes its course.
void RemoveStagedFilesOnSignal() {
  int savedErrno = errno;
  for (SignalRemoval* r = g_removals.load(); r != nullptr; r = r->next) {
    if (r->live.load()) unlink(r->path);
  }
  std::size_t count = g_slotCount.load();
  for (std::size_t i = 0; i < count; ++i) {
    const RemovalSlot& slot = g_slotBlocks[i / kSlotsPerBlock].load()->slots[i % kSlotsPerBlock];
    if (!slot.live.load()) continue;
    if (const char* dir = g_slotDirectories[slot.directory].load()) UnlinkInDirectory(dir, slot.leaf);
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
  if (number >= kFirstSlotNumber) {
    std::size_t i = number - kFirstSlotNumber;
    if (i < g_slotCount.load()) g_slotBlocks[i / kSlotsPerBlock].load()->slots[i % kSlotsPerBlock].live.store(false);
  } else if (number < g_removalByNumber.size()) {
    g_removalByNumber[number]->live.store(false);
  }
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

std::size_t RemoveMadeFileOnSignal(const std::string& hostDir, std::string_view leaf) {
  InstallRemovalHandlers();
  std::size_t dir = 0;
  while (dir < g_slotDirectoryNames.size() && g_slotDirectoryNames[dir] != hostDir) ++dir;
  std::size_t i = g_slotCount.load();
  bool fits = leaf.size() < kSlotLeafBytes && leaf.find('\0') == std::string_view::npos &&
              hostDir.find('\0') == std::string::npos && i < kSlotsPerBlock * kMaxSlotBlocks &&
              (dir < g_slotDirectoryNames.size() || dir < kMaxSignalDirectories);
  if (!fits) return RemoveHostFileOnSignal(JoinHost(hostDir, leaf));
  if (dir == g_slotDirectoryNames.size()) {
    g_slotDirectoryNames.push_back(hostDir);
    // Never freed: the handler may read it at any time from now on.
    char* copy = new char[hostDir.size() + 1];
    std::memcpy(copy, hostDir.c_str(), hostDir.size() + 1);
    g_slotDirectories[dir].store(copy);
  }
  if (i % kSlotsPerBlock == 0 && g_slotBlocks[i / kSlotsPerBlock].load() == nullptr) {
    g_slotBlocks[i / kSlotsPerBlock].store(new RemovalBlock);
  }
  RemovalSlot& slot = g_slotBlocks[i / kSlotsPerBlock].load()->slots[i % kSlotsPerBlock];
  slot.directory = static_cast<std::uint8_t>(dir);
  std::memcpy(slot.leaf, leaf.data(), leaf.size());
  slot.leaf[leaf.size()] = '\0';
  slot.live.store(true);
  g_slotCount.store(i + 1);  // published whole: the handler reads the slots below the count
  return kFirstSlotNumber + i;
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
  NoteMadeUnindexed(dir);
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

int RenameMadeFileUnnoted(const std::string& fromHost, const OutputName& to) {
  if (to.code) return to.code;
  return CodeFromErrno(DriveOf(fromHost).Rename(fromHost, to.path), Call::kDelete, true);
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
  if (!DriveOf(r.path).Writable()) return kAccessDenied;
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

void TrustListingOf(std::string_view dosDir) {
  Resolved r = Resolve(dosDir);
  if (r.code == 0 && r.exists && IsDirectory(r.st)) TrustDirectory(r.path);
}

void ListAgain(std::string_view dosDir) {
  Resolved r = Resolve(dosDir);
  if (r.code == 0) ListDirectoryAgain(r.path);
}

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
  if (r.atRoot || !DriveOf(r.path).Writable()) return kAccessDenied;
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
