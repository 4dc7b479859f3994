#include "support/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "support/host.h"
#include "support/short_string.h"

namespace cw {

namespace {

// ---------------------------------------------------------------------------------------
// The failures behind run-time errors, explained in words.

struct FailureNote {
  FileOperation operation;
  std::string name;
  std::string hostPath;  // where the name led when the operation failed ("" off the host)
  int code = 0;
  int err = 0;
};

// The latest failures, newest last: the pending one, and those before it that can explain
// it (a write to a file whose creation failed, a file in an output directory that could
// not be made). A few are enough; each is one name.
constexpr std::size_t kKeptNotes = 16;

struct FailureNotes {
  std::vector<FailureNote> history;
  bool pending = false;       // history.back() is the pending code's cause
  bool lastCleared = false;   // history.back() was that cause until its code was cleared
  std::vector<std::pair<std::string, std::string>> words;  // names and how to call them
  std::string stated;         // the reason of RunErrorSaying, told instead of a record
};

FailureNotes& Notes() {
  static auto* notes = new FailureNotes;
  return *notes;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

/// The drive letter of a name on a drive that has no host root, or 0.
char UnmappedDrive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return 0;
  char letter = UpCase(name[0]);
  if (letter < 'A' || letter > 'Z') return 0;
  return host::DriveRootPath(letter).empty() ? letter : 0;
}

/// The host path a name maps to; where a directory on the way is missing, the part that
/// exists followed by the rest as spelt. "" on a drive without a host root.
std::string HostPathOf(std::string_view name) {
  host::HostPath mapped = host::MapPath(name);
  if (mapped.code == 0) return mapped.path;
  std::size_t end = name.size();
  while (end > 0 && IsSeparator(name[end - 1])) --end;
  std::size_t cut = end;
  while (cut > 0 && !IsSeparator(name[cut - 1])) --cut;
  std::size_t drivePart = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  if (cut <= drivePart) return mapped.path;
  std::string parent = HostPathOf(name.substr(0, cut));
  if (parent.empty()) return parent;
  if (parent.back() != '/') parent += '/';
  return parent + std::string(name.substr(cut, end - cut));
}

std::string ParentOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

host::Call CallOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpenRead: return host::Call::kOpenRead;
    case FileOperation::kRead: return host::Call::kRead;
    case FileOperation::kCreate: return host::Call::kCreate;
    case FileOperation::kWrite: return host::Call::kWrite;
    case FileOperation::kClose: return host::Call::kClose;
    case FileOperation::kDelete: return host::Call::kDelete;
    case FileOperation::kMakeDir: return host::Call::kMakeDir;
  }
  return host::Call::kStat;
}

/// The system's errno explains the code only when it maps to that code: the host layer
/// also refuses on its own (a directory opened as a file), and errno is then stale.
bool ErrnoExplains(const FailureNote& n) {
  if (n.err == 0) return false;
  host::Call call = CallOf(n.operation);
  return host::CodeFromErrno(n.err, call, false) == n.code || host::CodeFromErrno(n.err, call, true) == n.code;
}

bool MakesAName(FileOperation operation) {
  return operation == FileOperation::kCreate || operation == FileOperation::kMakeDir ||
         operation == FileOperation::kDelete;
}

/// What a code means, when nothing better is known.
std::string CodeText(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kDiskReadError: return "read error";
    case kDiskWriteError: return "write error (the disk may be full)";
    case kFileNotAssigned: return "the file has no name";
    case kFileNotOpen: return "the file is not open";
    case kFileNotOpenForInput: return "the file is not open for reading";
    case kFileNotOpenForOutput: return "the file is not open for writing";
    case kHeapOverflow: return "out of memory";
    default: return "run-time error " + std::to_string(code);
  }
}

std::string DriveReason(char drive) {
  std::string letter(1, drive);
  return "drive " + letter + ": is not mapped; set DOS_DRIVE_" + letter + " to the host directory that is its root";
}

/// 'its parent /srv/max does not exist', '/srv/max is not a directory'.
std::string BlockedText(const HostPathFacts& f, const std::string& parent) {
  std::string what = f.blocked == parent ? "its parent " + f.blocked : f.blocked;
  return what + (f.blockedMissing ? " does not exist" : " is not a directory");
}

/// Why the operation failed, from the host's view of the path and the system's errno.
std::string ReasonFor(const FailureNote& n, const std::string& hostPath) {
  if (char drive = UnmappedDrive(n.name)) return DriveReason(drive);
  HostPathFacts f = ProbeHostPath(hostPath);
  std::string parent = ParentOf(hostPath);
  if (!f.blocked.empty() && (n.code == kPathNotFound || n.code == kFileNotFound)) return BlockedText(f, parent);
  bool wantsFile = n.operation != FileOperation::kMakeDir;
  if (f.exists && n.code == kAccessDenied) {
    if (n.operation == FileOperation::kMakeDir) return f.isDirectory ? "it exists already" : "a file of that name is in the way";
    bool reading = n.operation == FileOperation::kOpenRead || n.operation == FileOperation::kRead;
    if (wantsFile && f.isDirectory) return reading ? "it is a directory" : "a directory of that name is in the way";
    if (wantsFile && !f.isPlainFile) return "it is not a plain file";
    if (MakesAName(n.operation) && f.readOnly) return "it is read-only";
  }
  if (!f.exists && n.code == kFileNotFound) return "it does not exist";
  if (ErrnoExplains(n)) return SystemErrorText(n.err);
  if (n.code == kAccessDenied && f.readOnlyFileSystem) return SystemErrorText(EROFS);
  if (n.code == kAccessDenied && MakesAName(n.operation) && !f.parentWritable)
    return "its parent " + parent + " is not writable";
  return CodeText(n.code);
}

std::string OperationWords(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpenRead:
    case FileOperation::kRead: return "cannot read";
    case FileOperation::kCreate: return "cannot create";
    case FileOperation::kWrite: return "cannot write";
    case FileOperation::kClose: return "cannot close";
    case FileOperation::kDelete: return "cannot delete";
    case FileOperation::kMakeDir: return "cannot make the directory";
  }
  return "cannot use";
}

/// 'cannot read D:\X', or with the words given for the name 'cannot make the output
/// directory E:\X\'.
std::string Subject(const FailureNote& n) {
  for (const auto& [name, words] : Notes().words) {
    if (name != n.name) continue;
    return n.operation == FileOperation::kMakeDir ? "cannot make " + words : OperationWords(n.operation) + " " + words;
  }
  return OperationWords(n.operation) + " " + n.name;
}

std::string HostPathText(const std::string& hostPath) { return hostPath.empty() ? "no host path" : hostPath; }

/// 'cannot read D:\X (/cd/x): reason'.
std::string Explain(const FailureNote& n) {
  if (n.name.empty()) {
    bool input = n.operation == FileOperation::kRead || n.operation == FileOperation::kOpenRead;
    return OperationWords(n.operation) + (input ? " standard input: " : " standard output: ") +
           (ErrnoExplains(n) ? SystemErrorText(n.err) : CodeText(n.code));
  }
  return Subject(n) + " (" + HostPathText(n.hostPath) + "): " + ReasonFor(n, n.hostPath);
}

/// The earlier failure that explains `n`, if one does: the creation of a file that is
/// not open, or the making of the directory that a file was to be created in.
const FailureNote* Cause(const FailureNote& n) {
  const auto& history = Notes().history;
  bool notOpen = n.code == kFileNotOpen || n.code == kFileNotOpenForOutput || n.code == kFileNotOpenForInput;
  // A file that could not be made because its directory is missing: in that directory
  // (compared as host paths, or as names on a drive without a host root).
  std::string dir, dosDir;
  if (!notOpen && n.code == kPathNotFound && n.operation != FileOperation::kMakeDir) {
    if (!n.hostPath.empty() && !ProbeHostPath(n.hostPath).blocked.empty()) dir = ParentOf(n.hostPath);
    std::size_t cut = n.name.find_last_of("\\/");
    if (n.hostPath.empty() && cut != std::string::npos) dosDir = n.name.substr(0, cut);
  }
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (&*it == &n) continue;
    bool opened = it->operation == FileOperation::kCreate || it->operation == FileOperation::kOpenRead;
    if (notOpen && opened && it->name == n.name) return &*it;
    if (it->operation != FileOperation::kMakeDir) continue;
    if ((!dir.empty() && it->hostPath == dir) || (!dosDir.empty() && it->name == dosDir)) return &*it;
  }
  return nullptr;
}

// The end-of-program actions. Constant-initialised, so that making the list costs no
// allocation: when the very first InstallExitAction runs out of memory, the report of
// run-time error 203 runs the (empty) list rather than building it again from inside
// its own construction, which the C++ run-time answers with abort().
constinit std::vector<std::function<void()>> g_exitActions;

std::vector<std::function<void()>>& ExitActions() { return g_exitActions; }

// Formats the site without allocating: RunError is also the heap-overflow path.
void FormatSite(const Site& where, char out[10]) {
  const char* file = where.file_name();
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // FNV-1a over the file's own name, folded to 16 bits: stable across builds and
  // checkouts, unlike an address or the full path.
  std::uint32_t h = 2166136261u;
  for (const char* p = base; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  unsigned hi = (h >> 16 ^ h) & 0xFFFFu;
  unsigned lo = where.line() & 0xFFFFu;
  std::snprintf(out, 10, "%04X:%04X", hi, lo);
}

}  // namespace

std::string SiteText(const Site& where) {
  char site[10];
  FormatSite(where, site);
  return site;
}

void NoteFailure(FileOperation operation, std::string_view name, int code, int err) {
  FailureNotes& notes = Notes();
  if (notes.history.size() >= kKeptNotes) notes.history.erase(notes.history.begin());
  // The console has no name and no host path.
  std::string hostPath = name.empty() ? std::string() : HostPathOf(name);
  notes.history.push_back(FailureNote{operation, std::string(name), std::move(hostPath), code, err});
  notes.pending = true;
  notes.lastCleared = false;
}

void ClearPendingFailure() {
  FailureNotes& notes = Notes();
  notes.lastCleared = notes.pending;
  notes.pending = false;
}

void RestorePendingFailure(int code) {
  FailureNotes& notes = Notes();
  notes.pending = code != 0 && notes.lastCleared && notes.history.back().code == code;
  notes.lastCleared = false;
}

void StopOnUnreadableImage() {
  std::string line = host::UnreadableImageLine();
  if (!line.empty()) RunErrorSaying(line, kDiskReadError);
}

std::string UnmappedDriveReason(std::string_view name) {
  char drive = UnmappedDrive(name);
  return drive ? DriveReason(drive) : std::string();
}

std::string DirectoryProblem(std::string_view name) {
  if (char drive = UnmappedDrive(name)) return DriveReason(drive);
  std::string hostPath = HostPathOf(name);
  HostPathFacts f = ProbeHostPath(hostPath);
  std::string parent = ParentOf(hostPath);
  if (!f.blocked.empty()) return BlockedText(f, parent);
  if (f.exists && !f.isDirectory) return "a file of that name is in the way";
  if (f.exists && !f.writable) return f.readOnlyFileSystem ? SystemErrorText(EROFS) : "it is not writable";
  if (!f.exists && f.readOnlyFileSystem) return SystemErrorText(EROFS);
  if (!f.exists && !f.parentWritable) return "its parent " + parent + " is not writable";
  return "";
}

void NameInReports(std::string_view name, std::string_view words) {
  auto& list = Notes().words;
  for (auto& [n, w] : list) {
    if (n == name) {
      w = words;
      return;
    }
  }
  list.emplace_back(name, words);
}

std::string FailureDescription(int code) {
  std::string line = std::string(ProgramShortName()) + ": ";
  const FailureNotes& notes = Notes();
  if (!notes.stated.empty()) return line + notes.stated;
  if (!notes.pending || notes.history.empty() || notes.history.back().code != code) {
    return line + CodeText(code);
  }
  const FailureNote& n = notes.history.back();
  const FailureNote* cause = Cause(n);
  if (!cause) return line + Explain(n);
  // The directory that could not be made is what the user has to mend.
  if (cause->operation == FileOperation::kMakeDir) return line + Explain(*cause);
  return line + Subject(n) + " (" + HostPathText(n.hostPath) + "): it could not be " +
         (cause->operation == FileOperation::kCreate ? "created: " : "opened: ") + ReasonFor(*cause, cause->hostPath);
}

void RunErrorSaying(std::string_view reason, int code, const Site& where) {
  Notes().stated = reason;
  RunError(code, where);
}

void InstallExitAction(std::function<void()> action) { ExitActions().push_back(std::move(action)); }

void RunExitActions() {
  auto& actions = ExitActions();
  // Each action is taken off before it runs, so an action that fails and ends the
  // program again cannot run itself twice.
  while (!actions.empty()) {
    std::function<void()> action = std::move(actions.back());
    actions.pop_back();
    action();
  }
}

EndOfRunServices& EndOfRun() {
  static EndOfRunServices services;
  return services;
}

namespace {

void FlushOpenFiles() {
  if (EndOfRun().flushFiles) EndOfRun().flushFiles();
}

int FlushTheConsole() { return EndOfRun().flushConsole ? EndOfRun().flushConsole() : 0; }

std::string ShownSafely(std::string_view text) {
  return EndOfRun().shownOnConsole ? EndOfRun().shownOnConsole(text) : std::string(text);
}

}  // namespace

void ExitProgram(int code) {
  RunExitActions();
  // The console is buffered, so its last lines only go out now: a run whose messages
  // could not be written (a full disk behind a redirection) must not end as a success.
  int consoleCode = FlushTheConsole();
  FlushOpenFiles();
  host::EndConsoleLine();
  if (code == 0 && consoleCode != 0) code = consoleCode;
  std::_Exit(code);
}

void RunError(int code, const Site& where) {
  static bool reporting = false;
  if (reporting) std::_Exit(code);  // a failure while reporting: leave at once
  reporting = true;
  FlushOpenFiles();
  // The line that says what failed; the report itself stays the last console text.
  // Asked of the host layer: the console's own record may be what ran out of memory.
  if (!host::StandardOutputAtLineStart()) host::WriteBytes(1, "\r\n", 2);
  if (code == kHeapOverflow) {
    // Nothing may be allocated on this way out.
    const char* name = ProgramShortName();
    host::WriteBytes(1, name, std::strlen(name));
    host::WriteBytes(1, ": out of memory\r\n", 17);
  } else {
    // The names and reasons in it may come from a CD, an image or an archive.
    std::string line = ShownSafely(FailureDescription(code)) + "\r\n";
    host::WriteBytes(1, line.data(), line.size());
  }
  char site[10];
  FormatSite(where, site);
  char report[64];
  int n = std::snprintf(report, sizeof report, "Runtime error %5d at %s.", code, site);
  host::WriteBytes(1, report, static_cast<std::size_t>(n));
  RunExitActions();
  FlushOpenFiles();
  host::EndConsoleLine();
  std::_Exit(code);
}

void InstallHeapErrorHandler() {
  std::set_new_handler([] { RunError(kHeapOverflow); });
}

}  // namespace cw
