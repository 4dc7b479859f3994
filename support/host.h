// The seam in front of the operating system.
//
// Everything above this header speaks DOS paths ("D:\OS2\UTIL\FILES.BBS") and program
// codes; only the files that stand on the operating system include its headers: those
// named *_posix (the host layer's rooms, the host-directory drive, the terminal and the
// runtime's host queries) and iso_image.cpp, which reads CD images through libiso9660.
// The parts: DOS path text (dos_path.h), the name index
// (name_index.h), the FAT rules (fat_rules.h), fault injection and counters
// (host_faults.h), the key decoder (key_decoder.h) and the drives (drive.h), of which
// a host directory is the first kind.
// Mapping of a DOS path onto the host:
//  * "\" and "/" both separate components; "X:" names drive X, whose root is the host
//    directory in DOS_DRIVE_X, or the file system of the CD image file it names
//    (read-only; drive_image.h); drive C is "/" unless DOS_DRIVE_C says otherwise; any
//    other drive without a variable does not exist (code 3).
//  * Without a drive, a name beginning with "\" is on the current drive, one beginning
//    with "/" is a host path from the host's root (the same place while drive C is "/",
//    the default), and any other name is relative to the working directory.
//  * Each component is matched against the real directory: the exact name wins, else
//    the first name in byte order that differs only in ASCII letter case; a version
//    suffix ";1" on a name on disk is ignored. A component that does not exist keeps
//    its spelling, so new files get the program's name; only a
//    file just deleted there comes back with the spelling it had (delete and create
//    replace a file as DOS does, under its name on disk).
//  * Reads on a drive (opening, the find operations, the size lookup) treat a symbolic
//    link whose target leaves the drive's root, at any depth, as absent: 2 for the name
//    itself, 3 for a directory on the way. Drive C at "/" holds every target. The rule is
//    held by the call that reads (an open beneath the drive's open root), not by a check
//    before it, so a name swapped for a link meanwhile cannot lead off the drive.
//  * "." and ".." are taken lexically and never climb above the drive's root
//    ('D:\..\..\etc\passwd' stays on drive D), as on DOS.
//  * A path is a zero-terminated text on DOS: a 0 byte ends it here too.
// Host errors become program codes through `CodeFromErrno`; only where one errno can
// mean either code the caller picks first: a name missing from a directory that was
// found is 2 and a directory missing on the way is 3 (the find operations, the
// resolver), and a link that leads off the drive (EXDEV from the drive) is 3.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::host {

/// What a host call was doing when it failed; the code can depend on it.
enum class Call { kOpenRead, kCreate, kRead, kWrite, kClose, kDelete, kMakeDir, kStat, kList };

/// Codes of the find operations besides those of `CodeFromErrno`.
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kInvalidDrive = 15;

/// Program code of a host errno for an operation: ENOENT => 2 (3 when a directory on the
/// way is missing: the caller says so through `missingDir`), EACCES/EROFS/EISDIR/EPERM
/// => 5, EMFILE/ENFILE => 4, ENOSPC => 101, EIO => 100 reading and 101 writing.
int CodeFromErrno(int err, Call call, bool missingDir = false);

/// A DOS path mapped onto the host.
struct HostPath {
  std::string path;   // host path ("" when the drive does not exist)
  int code = 0;       // 0, or why the path cannot be used: 3 when the drive or a
                      // directory on the way is missing, 5 when one cannot be searched
};

/// Maps a DOS or host path onto a host path, resolving letter case component by component.
///   'D:\OS2\UTIL\FILES.BBS' with DOS_DRIVE_D=/cd and /cd/os2/util/files.bbs
///   => '/cd/os2/util/files.bbs';  'Q:\X' without DOS_DRIVE_Q => code 3
HostPath MapPath(std::string_view dosPath);

/// Opens an existing regular file for reading; gives the program code (0 on success).
/// Directories, FIFOs, sockets and devices are refused with 5 and never opened.
int OpenRead(std::string_view dosPath, int* fd);
/// Creates (or truncates) a regular file for writing; gives the program code (5 over a
/// read-only file, as on DOS).
int CreateOrTruncateFile(std::string_view dosPath, int* fd);
/// Reads up to `n` bytes; gives the count, or minus the program code.
long ReadBytes(int fd, void* buffer, std::size_t n);
/// Moves the reading position of a file opened for reading to byte `offset` from its
/// start (past its end, reads give 0); gives the program code.
int SeekRead(int fd, std::uint64_t offset);
/// Writes all `n` bytes; gives the program code.
int WriteBytes(int fd, const void* buffer, std::size_t n);
/// Closes a descriptor; gives the program code.
int CloseFile(int fd);
/// Deletes a plain file; gives the program code (5 for a directory, a device, a FIFO or
/// a read-only file).
int RemoveFile(std::string_view dosPath);
/// Makes one directory; gives the program code (5 when the name exists already).
int MakeDir(std::string_view dosPath);
/// The size in bytes of an existing regular file; gives the program code.
int FileSize(std::string_view dosPath, std::uint64_t* size);
/// True when the descriptor is a terminal.
bool IsTerminal(int fd);
/// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the
/// program opens later can take over the console's descriptor and receive its text.
void OpenMissingStandardDescriptors();
/// Ignores SIGXFSZ, so that a write past the file-size limit (`ulimit -f`) fails with
/// EFBIG and is reported as code 101 instead of killing the program without a word.
void IgnoreFileSizeSignal();
/// At the program's end: when the last byte written to the console (descriptors 1 and
/// 2) went to a terminal and was no LF, writes CR LF there, so that the shell's prompt
/// starts on a line of its own. A pipe or a file gets nothing: its bytes stay exact.
void EndConsoleLine();
/// True when nothing has been written to standard output yet or its last byte was a LF
/// (the caller flushes its buffers first). Allocates nothing: the heap-overflow report
/// asks it.
bool StandardOutputAtLineStart();

/// One directory entry as the host shows it, in FAT terms.
struct DirEntry {
  std::string name;            // whole, as on disk
  std::uint8_t attribute = 0;  // FAT attribute bits (fat_terms.h)
  std::uint32_t packedTime = 0;
  std::uint32_t size = 0;      // held at 4294967295; 0 for directories
};

/// The entries matching `pattern` (DOS wildcards in the last component) that the FAT
/// search rule lets through for `attributes`, "." and ".." first, the rest in byte
/// order of their names. Gives 0, 2 (exact name not found), 3 (no such directory or
/// drive) or `kNoMoreFiles` (nothing matched). A name without wildcards costs one stat.
int FindEntries(std::string_view pattern, std::uint16_t attributes, std::vector<DirEntry>* out);

/// A directory opened once for the lookups of many names in it (the files an area's list
/// names): its name index is checked once, when it is opened, and each name found costs
/// one stat relative to the open directory. The drive's link rule holds as for the find
/// operations.
class DirectoryHandle {
 public:
  DirectoryHandle();
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  /// Opens directory `dosDir` ('D:\OS2\'); gives the program code (3 when it is no
  /// usable directory).
  int Open(std::string_view dosDir);
  /// The first entry that `FindEntries` would give for this directory and `name` (a name
  /// or a wildcard pattern without a directory part); gives its code. A name that holds a
  /// separator, a drive or a NUL, or is "." or "..", is looked up by its whole path.
  int FindFirst(std::string_view name, std::uint16_t attributes, DirEntry* out);

 private:
  struct State;
  State* state_ = nullptr;
};

/// The size in bytes of the open regular file `fd` (of one opened for reading, as it was
/// when opened: no second call); gives the program code.
int OpenFileSize(int fd, std::uint64_t* size);

// The clock and the environment, behind the seam like the files.

/// A moment as local time.
struct LocalTime {
  bool valid = false;  // false when the host could not convert the moment
  long long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;  // month 1..12, second 0..60
  int dayOfWeek = 0;   // 0 = Sunday
};
/// The host clock: seconds since 1970 (UTC).
long long ClockSeconds();
/// `epochSeconds` as local time (TZ).
LocalTime LocalTimeOf(long long epochSeconds);
/// The value of an environment variable; null when it is not set.
const char* EnvironmentVariable(const char* name);

/// The current drive's letter ('C'), or 0 when no drive's root holds the working directory.
char CurrentDrive();
/// The host root of drive `letter` ('/' for C by default), "" when the drive does not exist.
std::string DriveRootPath(char letter);
/// The current directory of drive `letter` below its root, '\'-separated without a
/// leading backslash ('' at the root, 'HOME\SYSOP' as spelt on disk); false when the
/// drive does not exist.
bool DriveDirectory(char letter, std::string* dir);
/// The failure line of the first CD image drive (DOS_DRIVE_X naming a regular file) found
/// bad so far ('D: is not a readable CD image: ...'), or "". An image is read, and
/// checked, only when the run first uses its drive.
std::string UnreadableImageLine();
/// Reads the root directory of drive `letter` when it is a CD image, without ending the
/// run: its failure line ('D: is not a readable CD image: ...'), or "" when it reads or
/// is no image. For a question that asks for the drive.
std::string ImageDriveFailure(char letter);
/// The host working directory ("." when the host cannot tell).
std::string WorkingDirectory();
/// The path of the running executable from /proc/self/exe; "" when unknown.
std::string ExecutablePath();
/// Raises the limit of open descriptors to `n` (never lowers it, as DosSetMaxFH).
void RaiseHandleLimit(unsigned n);

/// Test hook: the `nth` next call of kind `call` (1 = the very next) fails with errno `err`.
void FailNthCall(Call call, int nth, int err);
/// Test hook: forget every armed failure.
void ClearInjectedFailures();

/// Drops the name index of a host directory, so that the next case-insensitive lookup
/// lists it again (the layer's own creates, deletes and renames keep the index current
/// without it). An empty name forgets every directory.
void ForgetDirectory(const std::string& hostDir);
/// Test hook: the most names (one more for each directory) the index keeps of the
/// directories not pinned for the run; 0 puts the layer's own bound back.
void SetIndexedNameLimit(std::size_t names);
/// How many directory listings the layer has read (for tests of the name index).
std::uint64_t DirectoryListingCount();
/// How many stat calls the layer has made (for tests of lookup costs).
std::uint64_t StatCallCount();

// The terminal (terminal_posix.cpp).

/// One key read from a terminal: `ch`, and for an extended key ch 0 and its PC scan code.
struct TerminalKey {
  char ch = 0;
  std::uint8_t scan = 0;
  bool ended = false;  // the terminal gave end of input or failed
};
/// Waits for one key on terminal `fd` in non-canonical mode without echo; the mode is
/// put back before it returns. `ready` runs once the key mode is set (the caller shows
/// its prompt then).
TerminalKey ReadTerminalKey(int fd, void (*ready)() = nullptr);
/// As `ReadTerminalKey`, but the key mode stays set afterwards (a line being edited
/// reads key after key); `RestoreTerminalMode` puts it back.
TerminalKey ReadTerminalKeyKeepingMode(int fd, void (*ready)() = nullptr);
/// True when the user's locale has the UTF-8 character set (LANG, LC_ALL, LC_CTYPE).
bool LocaleUsesUtf8();
/// The width of terminal `fd` in columns (80 when it cannot tell).
int TerminalColumns(int fd);
/// Puts the terminal's mode back when a key read left it changed (async-signal-safe).
void RestoreTerminalMode();
/// Installs handlers for every signal that ends the program (INT, TERM, HUP, QUIT,
/// USR1, USR2, ALRM, VTALRM, PROF, XCPU, PIPE): each runs the signal cleanup, puts the
/// mode back and then ends the process by the signal as before. A signal the parent
/// ignores stays ignored, and one this process already handles keeps its handler (the
/// signal need not end the program then). Idempotent.
void InstallTerminalSignalHandlers();
/// Sets the function that a signal ending the program runs first, before the terminal's
/// mode is put back and the signal raised again (null: none), and installs the handlers.
/// It runs inside the signal handler, at most once: it must be async-signal-safe (only
/// calls such as unlink, close and write; no allocation, no stdio, no locks).
void SetSignalCleanup(void (*cleanup)());

}  // namespace cw::host
