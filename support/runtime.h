// Run-time errors and the end-of-program actions.
//
// Error contract of both programs, stated once:
//  * A checked operation that fails stops the program at once: "Runtime error " + the
//    code right-aligned in 5 + " at " + a site + "." goes to standard output with no line
//    end (33 characters), the end-of-program actions run, and the process exits with the
//    code. On a terminal alone, a line end follows at the very end (host::EndConsoleLine),
//    as after any other console text that stops short of one.
//  * The site is "XXXX:YYYY" in upper-case hex: a hash of the source file's name and the
//    line of the failing call, so one failure gives the same text in every run.
//  * Exhausted memory anywhere is run-time error 203.
//  * The report is preceded by one line that says in words what failed: the operation,
//    the file as the user gave it, the host path it maps to and the system's reason
//    ('cordwain: cannot read D:\DIRS.TXT (/mnt/cd/dirs.txt): permission denied'). A
//    failing file operation records what it was doing (`NoteFailure`) when its code
//    becomes the pending one; the report explains that record, or the code alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cw {

/// Where a checked operation was called: the caller's file and line, taken by default
/// arguments. (std::source_location would do, but not every compiler that builds the
/// fuzzers has it; these two builtins are in both GCC and Clang.)
struct Site {
  const char* file = "";
  unsigned lineNumber = 0;
  static constexpr Site current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return Site{file, line};
  }
  const char* file_name() const { return file; }
  unsigned line() const { return lineNumber; }
};

/// Run-time codes of the programs (the operating system's codes and their own).
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kHeapOverflow = 203;

/// Exit code when the settings store cannot be made.
inline constexpr int kExitNoSettings = 8;
/// Exit code when standard input ends while an answer is awaited.
inline constexpr int kExitInputEnded = 1;

/// What a file operation was doing when it failed.
enum class FileOperation { kOpenRead, kRead, kCreate, kWrite, kClose, kDelete, kMakeDir };

/// Records that `operation` on the file named `name` (as the user gave it; "" for the
/// console) failed with `code`, the host's errno being `err` (0 when the failure was
/// the program's own). It is the pending code's cause until the code is cleared.
void NoteFailure(FileOperation operation, std::string_view name, int code, int err);
/// The pending code was queried and cleared: its record is only history now.
void ClearPendingFailure();
/// `code` is pending again (put back by a layer that cleared it): the record cleared
/// last is its cause again when it has that code.
void RestorePendingFailure(int code);
/// Reports name `name` as `words` ('E:\CDROM' => 'the output directory E:\CDROM\').
void NameInReports(std::string_view name, std::string_view words);
/// The line that explains run-time error `code` (without line end):
///   'cordwain: cannot make the output directory E:\CDROM\ (/srv/max/CDROM): its parent
///   /srv/max does not exist'
std::string FailureDescription(int code);
/// Stops with run-time error `code` after the line '<program>: <reason>': for a refusal
/// that is the program's own, not a file operation's.
[[noreturn]] void RunErrorSaying(std::string_view reason, int code, const Site& where = Site::current());

/// Stops with run-time error 100 after the failure line of the first drive whose CD image
/// cannot be read ('cordwain: D: is not a readable CD image: ...'); called at start-up,
/// before any output is made. Returns when every image is good (or there is none).
void StopOnUnreadableImage();

/// Why a name cannot reach the host because its drive has no root; "" when it can.
///   'Z:\\DIRS.TXT' without DOS_DRIVE_Z => 'drive Z: is not mapped; set DOS_DRIVE_Z to the
///   host directory that is its root'
std::string UnmappedDriveReason(std::string_view name);
/// Why the files of a run could not be written into directory `name` (made first when
/// missing, one level only), as the host shows it now; "" when they could.
///   'E:\\CDROM' with a missing '/srv/max' => 'its parent /srv/max does not exist'
std::string DirectoryProblem(std::string_view name);

/// What the host shows of a path, for explaining a failure (runtime_posix.cpp).
struct HostPathFacts {
  std::string blocked;         // the first directory on the way that is missing or no directory
  bool blockedMissing = false; // ... missing (else it is no directory)
  bool exists = false;
  bool isDirectory = false;
  bool isPlainFile = false;
  bool readOnly = false;            // no write permission bit
  bool writable = false;            // the process may write it (or into it)
  bool parentWritable = true;       // the process may create names in the parent
  bool readOnlyFileSystem = false;  // the nearest existing directory is on one
};
/// Looks at host path `path` (absolute) and the directories on its way.
HostPathFacts ProbeHostPath(const std::string& path);
/// The program's name as started, without its directory ('cordwain'); never allocates.
const char* ProgramShortName();
/// The system's text for errno `err`, starting in lower case: 13 => 'permission denied'.
std::string SystemErrorText(int err);

/// The stable site text of a source location: 'text_file.cpp' line 120 => 'A1B2:0078'.
std::string SiteText(const Site& where);

/// Writes the run-time error report for `code`, runs the end-of-program actions and exits.
[[noreturn]] void RunError(int code, const Site& where = Site::current());

/// Installs an action run when the program ends for any reason; actions run newest first.
void InstallExitAction(std::function<void()> action);

/// Runs the end-of-program actions (once), flushes the console, ends its last line on a
/// terminal and exits with `code`.
[[noreturn]] void ExitProgram(int code);

/// What the end of a run needs of the layers built on this one: the text files' buffers
/// written (the console's, whose failure is the run's code, and every other open file's)
/// and a failure line shown as the console shows text from a CD. Those layers hand their
/// routines in when the program starts (text_file.cpp, console_text.cpp), so that this,
/// the lowest layer, includes none of them; until then nothing is flushed and a line is
/// shown as it is.
struct EndOfRunServices {
  int (*flushConsole)() = nullptr;
  void (*flushFiles)() = nullptr;
  std::string (*shownOnConsole)(std::string_view) = nullptr;
};
EndOfRunServices& EndOfRun();

/// Runs the end-of-program actions without exiting (used by signal handlers' last step
/// and by tests); running them twice does nothing the second time.
void RunExitActions();

/// Makes exhausted memory anywhere stop the program with run-time error 203.
void InstallHeapErrorHandler();

}  // namespace cw
