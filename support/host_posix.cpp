// The host layer on POSIX: the program's own files (opened, read, written, closed,
// deleted), the find operations and the directory handle, the console's last byte, the
// clock and the drives as the programs ask about them. Paths are resolved, and errno
// made a program code, by the resolver (host_resolver.h).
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
#include "support/host_resolver.h"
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

/// True for a name that needs the lookup by whole path: empty, "." or "..", or one that
/// holds a separator, a drive's colon or a NUL. One pass: it runs for every name of
/// every list.
bool NeedsWholePath(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return true;
  for (char c : s) {
    if (c == '\\' || c == '/' || c == ':' || c == '\0') return true;
  }
  return false;
}

}  // namespace

// -----------------------------------------------------------------------------------------

HostPath MapPath(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  HostPath h;
  h.path = r.path;
  h.code = r.code;
  return h;
}

int OpenRead(std::string_view dosPath, int* fd) {
  *fd = -1;
  // Mostly the name is there as the index has it: the open alone is its look. Any
  // failure is looked up again, for its code.
  Resolved r = ResolveForOpen(dosPath);
  if (r.code == 0 && r.statSkipped) {
    int code = OpenChecked(r.path, false, Call::kOpenRead, fd);
    if (code != kFileNotFound && code != kPathNotFound) return code;
  }
  r = Resolve(dosPath);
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
  long k = MethodsOf(fd).read(fd, buffer, n);
  return k >= 0 ? k : -CodeFromErrno(static_cast<int>(-k), Call::kRead);
}

int SeekRead(int fd, std::uint64_t offset) {
  if (int err = InjectedFailure(Call::kRead)) return CodeFromErrno(err, Call::kRead);
  return CodeFromErrno(MethodsOf(fd).seek(fd, offset), Call::kRead);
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
  const FileMethods& methods = MethodsOf(fd);
  ForgetOpened(fd);
  int err = methods.close(fd);
  if (int injected = InjectedFailure(Call::kClose)) err = injected;
  return CodeFromErrno(err, Call::kClose);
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
  // The directory's index as the first find took it, good while no index is stored or
  // dropped: the finds of a list's hundreds of names look it up once.
  const CachedIndex* idx = nullptr;
  std::uint64_t idxGeneration = 0;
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
  HostDirectoryDrive* held = DriveOf(d.path).HostDirectory();
  if (held) {
    // Opened holding the drive's link rule: the directory checked is the one read.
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
  const bool wildcard = HasWildcard(name);
  bool byPath = NeedsWholePath(name) || (wildcard && (attributes & kAttrDirectory));
  if (byPath) {
    std::string pattern = state_->dosDir;
    if (!pattern.empty() && !IsPathSeparator(pattern.back())) pattern += '\\';
    std::vector<DirEntry> found;
    int code = FindEntries(pattern + std::string(name), attributes, &found);
    if (code == 0) *out = std::move(found.front());
    return code;
  }
  // The directory was checked when it was opened: its index stands for this visit.
  const CachedIndex* idx = state_->idx;
  if (!idx || state_->idxGeneration != IndexGeneration()) {
    int err = 0;
    idx = IndexOf(state_->path, state_->st, &err);
    if (!idx) return CodeFromErrno(err, Call::kList, true);
    state_->idx = idx;
    state_->idxGeneration = IndexGeneration();
  }
  // 0 when `n` is there and admitted (then in `*out`), -1 when it is not, else a code.
  auto take = [&](std::string& n) {
    if (int e = InjectedFailure(Call::kStat)) return wildcard ? -1 : CodeFromErrno(e, Call::kStat, true);
    NodeStatus node;
    if (state_->fd < 0) {
      if (DriveOf(state_->path).Stat(JoinHost(state_->path, n), &node) != 0) return -1;
    } else {
      // A dangling link, or one that leads off the drive, is not found.
      if (state_->held->StatIn(state_->fd, state_->path, n, &node) != 0) return -1;
    }
    DirEntry e = FatEntry(node.file, std::move(n));
    if (!FindAdmits(e.attribute, attributes)) return -1;
    *out = std::move(e);
    return 0;
  };
  if (!wildcard) {
    // A listed file's find, made for every name of every list: no list of candidates.
    std::optional<std::string> onDisk = idx->names.LookUp(name);
    int code = onDisk ? take(*onDisk) : -1;
    return code < 0 ? kFileNotFound : code;
  }
  for (std::string& n : idx->names.Names()) {
    if (!WildcardMatch(name, n)) continue;
    if (take(n) == 0) return 0;
  }
  return kNoMoreFiles;
}

int OpenFileSize(int fd, std::uint64_t* size) {
  *size = 0;
  if (int err = InjectedFailure(Call::kStat)) return CodeFromErrno(err, Call::kStat);
  // A file opened for reading was measured when it was opened.
  if (OpenedSize(fd, size)) return 0;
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

}  // namespace cw::host
