// The host layer's outputs (host_outputs_posix.cpp): outputs made under a temporary name
// and put in place by a rename, the files a terminating signal removes, the files a user
// names on the command line, and the lock of an output directory. DOS paths and program
// codes as in host.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cw::host {

// Outputs made under a temporary name and put in place by a rename, so that a run that
// fails leaves the earlier outputs as they were.

/// Creates a new, empty regular file for writing (mode 0644 before the umask), never
/// over an existing name and never through a link (O_CREAT|O_EXCL|O_NOFOLLOW); gives the
/// program code: 5 when the name exists, 3 when a directory on the way is missing.
int CreateNewFile(std::string_view dosPath, int* fd);
/// Gives the file `from` the name `to` (rename(2): a file at `to` is replaced at once, a
/// link there is replaced itself, never its target); gives the program code. A
/// directory, device or FIFO at `to`, or a read-only file, is refused with 5, as DOS
/// refuses to delete one. The name on disk is kept when `to` differs only in case.
int RenameFile(std::string_view from, std::string_view to);
/// Has the existing file `dosPath` removed (unlink(2) of its host path, async-signal-safe)
/// when a signal ends the process (the signal cleanup of `SetSignalCleanup`); the
/// signal then takes its course as before. Gives a number for `KeepOnSignal`.
std::size_t RemoveOnSignal(std::string_view dosPath);
/// As `RemoveOnSignal`, for a host path already known (nothing is looked up): a file the
/// program is about to make is registered before it is made.
std::size_t RemoveHostFileOnSignal(const std::string& hostPath);
/// As `RemoveHostFileOnSignal`, for file `leaf` of host directory `hostDir`, kept in far
/// less memory (the directory once, the leaf in a small slot): for the many short-named
/// files a program makes in a few directories.
std::size_t RemoveMadeFileOnSignal(const std::string& hostDir, std::string_view leaf);
/// The file given that number is no longer removed on a signal (put in place, or gone).
void KeepOnSignal(std::size_t number);
/// Creates a new, empty regular file as `CreateNewFile` does, at the host path `hostPath`
/// in a directory looked up before: nothing is looked up or stat'ed. A temporary file: its
/// name is not entered into the directory's index, so that a look-up by DOS name finds
/// it only once the directory is listed again. Gives the program code (5 when the name
/// is taken).
int CreateNewFileAt(const std::string& hostPath, int* fd);

/// An output's final name as a rename will replace it, looked up once.
struct OutputName {
  int code = 0;         // 0, or why it may not be replaced: 5 for a directory, device,
                        // FIFO or read-only file, else the look-up's code
  std::string path;     // host path, spelt as on disk when a file is there already
  std::string parent;   // host directory
  std::string last;     // last component
};
/// Looks up `dosPath` as the final name of an output (one stat).
OutputName LookUpOutputName(std::string_view dosPath);
/// Renames the host file `fromHost`, made by this process in the directory of `to`, to
/// the output name `to` looked up before; nothing is looked at again. Gives the code.
int RenameMadeFile(const std::string& fromHost, const OutputName& to);
/// As `RenameMadeFile`, leaving the directory's index as it was: for the many renames of
/// a commit, after which the directory is listed again (`ListAgain`) at its next use.
int RenameMadeFileUnnoted(const std::string& fromHost, const OutputName& to);
/// Removes the host file `hostPath` that this process made (nothing is looked at first);
/// gives the code.
int RemoveMadeFile(const std::string& hostPath);

/// The output directory `dosDir`, locked by this run: its names are taken as the host
/// layer knows them (its listing and the program's own changes), without a look at the
/// disk before each use, until `ListAgain`. Another program's change there meanwhile is
/// seen only then.
void TrustListingOf(std::string_view dosDir);
/// Lists directory `dosDir` anew at its next use, so that what another program did there
/// is seen; a trusted one stays trusted from that listing on.
void ListAgain(std::string_view dosDir);

/// Writes every changed file of the file system that holds directory `dosDir` to the
/// disk (syncfs(2)); gives the program code.
int FlushFileSystemOf(std::string_view dosDir);
/// Writes the entries of directory `dosDir` to the disk (fsync(2) of the directory);
/// gives the program code.
int FlushDirectory(std::string_view dosDir);

/// Holds every signal that can be held (all but SIGKILL and SIGSTOP) until
/// `ReleaseSignals`, so that a step made of many calls is not cut in the middle; a
/// signal sent meanwhile takes its course when they are released.
void HoldSignals();
void ReleaseSignals();

/// Test hook: a function called at each numbered step of a piece of work that must
/// survive the process being killed anywhere (the commit of the outputs), so that a
/// test can kill it there; null for none.
void SetStepHook(void (*hook)(int step));
/// Calls the step hook, when one is set, with `step`.
void ReachedStep(int step);

// Files a user names on the command line (quillon's control file and output), opened as
// the shell's "<" and ">" open them rather than as the files a program names itself.

/// Opens a named input as "<" would: a regular file, a FIFO or pipe (/dev/stdin, a
/// process substitution) or a character device; a FIFO's writer is waited for. A
/// directory or any other kind is refused with 5. Gives the program code.
int OpenUserInput(std::string_view dosPath, int* fd);
/// Opens a named output as ">" would: a link is followed (its target is written, the
/// link kept), a missing file is created, a regular file truncated (5 when read-only,
/// as on DOS), and a character device or FIFO written to as it is, never truncated,
/// deleted or replaced; a directory or any other kind is refused with 5.
int OpenUserOutput(std::string_view dosPath, int* fd);
/// A named output being written (`OpenUserOutputStaged`).
struct UserOutput {
  int fd = -1;
  std::string staged;          // host path of the temporary file; "" when written directly
  std::string target;          // host path the temporary file replaces at the end
  std::size_t signalNumber = 0;
};
/// Opens a named output as `OpenUserOutput` does, except that a regular file, a link
/// to one, or a name not there yet is written under a temporary name in the final
/// file's directory (the link's target's, through a link), made with the final file's
/// mode and owner; `FinishUserOutput` puts it in place, so a run that fails leaves the
/// earlier file as it was. Written directly as the shell's ">" does: a device, a FIFO,
/// the program's own standard descriptors (/dev/stdout), a file of several hard links,
/// and a file whose owner or directory does not let a replacement be made.
int OpenUserOutputStaged(std::string_view dosPath, UserOutput* out);
/// Closes the output; a staged one is flushed to disk and renamed over its final file.
/// Gives the program code (the temporary file is removed on failure).
int FinishUserOutput(UserOutput* out);
/// Closes and removes the temporary file of an output that is not finished; nothing
/// for one written directly.
void AbandonUserOutput(UserOutput* out);

/// True when `dosPath` names the file open on `openFd` (named `openPath`): their host
/// paths are equal with ASCII letter case ignored, as DOS names are, or `dosPath` leads
/// (through links, or as another hard link) to the same regular file.
bool NamesOpenFile(std::string_view dosPath, std::string_view openPath, int openFd);


// Names a program takes for itself, and the lock of its output directory.

/// True when an entry of any kind has the name `dosPath`, a dangling link included (a
/// new file cannot be made there).
bool NameTaken(std::string_view dosPath);

/// Code given by `LockDirectory` when another process holds the lock (DOS: lock violation).
inline constexpr int kLockViolation = 33;
/// Takes an exclusive lock (flock) on the directory `dosDir` itself, held for as long as
/// the process lives, then makes the file `lockName` in it new (O_EXCL, never through a
/// link), holding the process id for other runs to read. A file found at that name with
/// the lock held was left by a run that was killed: it is removed first when it is a
/// plain file with one link that holds a process id and nothing else; anything else is
/// refused with 5, `*refusal` saying what it is ('a file with 2 hard links'). Gives 0;
/// 5 on a CD image drive or for a drive's root; another program code when the directory
/// cannot be opened or the file made or written (it is removed again then); or
/// `kLockViolation` with the holder's process id in `*holder` (0 before it wrote it).
int LockDirectory(std::string_view dosDir, std::string_view lockName, long* holder, std::string* refusal);
/// The process id in `lockName` of the live process that holds the lock of host
/// directory `hostDir`, or 0 when none does (or the directory does not exist); a holder
/// that has only just taken the lock gets a second to write its number, and -1 stands
/// for one that has not written it by then.
long LockHolderOf(const std::string& hostDir, std::string_view lockName);

}  // namespace cw::host
