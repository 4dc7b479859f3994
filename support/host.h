// The seam in front of the operating system.
//
// Everything above this header speaks DOS paths ("D:\OS2\UTIL\FILES.BBS") and program
// codes; only host_posix.cpp (and the terminal's POSIX file) include system headers.
// Mapping of a DOS path onto the host:
//  * "\" and "/" both separate components; "X:" names drive X, whose root is the host
//    directory in DOS_DRIVE_X; drive C is "/" unless DOS_DRIVE_C says otherwise; any
//    other drive without a variable does not exist (code 3).
//  * Each component is matched against the real directory: the exact name wins, else
//    the first name in byte order that differs only in ASCII letter case. A component
//    that does not exist keeps its spelling, so new files get the program's name.
// Host errors become program codes in one place, `CodeFromErrno`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cw::host {

/// What a host call was doing when it failed; the code can depend on it.
enum class Call { kOpenRead, kCreate, kRead, kWrite, kClose, kDelete, kMakeDir, kStat, kList };

/// Program code of a host errno for an operation: ENOENT => 2 (3 when a directory on the
/// way is missing: the caller says so through `missingDir`), EACCES/EROFS/EISDIR/EPERM
/// => 5, EMFILE/ENFILE => 4, ENOSPC => 101, EIO => 100 reading and 101 writing.
int CodeFromErrno(int err, Call call, bool missingDir = false);

/// A DOS path mapped onto the host.
struct HostPath {
  std::string path;   // host path ("" when the drive does not exist)
  int code = 0;       // 0, or 3 when the drive or a directory on the way is missing
};

/// Maps a DOS or host path onto a host path, resolving letter case component by component.
HostPath MapPath(std::string_view dosPath);

/// Opens an existing file for reading; gives the program code (0 on success).
int OpenRead(std::string_view dosPath, int* fd);
/// Creates (or truncates) a file for writing; gives the program code.
int CreateFile(std::string_view dosPath, int* fd);
/// Reads up to `n` bytes; gives the count, or minus the program code.
long ReadBytes(int fd, void* buffer, std::size_t n);
/// Writes all `n` bytes; gives the program code.
int WriteBytes(int fd, const void* buffer, std::size_t n);
/// Closes a descriptor; gives the program code.
int CloseFile(int fd);
/// Deletes a file; gives the program code.
int DeleteFile(std::string_view dosPath);
/// Makes one directory; gives the program code.
int MakeDir(std::string_view dosPath);
/// The size in bytes of an existing regular file; gives the program code.
int FileSize(std::string_view dosPath, std::uint64_t* size);
/// True when the descriptor is a terminal.
bool IsTerminal(int fd);

/// Test hook: the `nth` next call of kind `call` (1 = the very next) fails with errno `err`.
void FailNthCall(Call call, int nth, int err);
/// Test hook: forget every armed failure.
void ClearInjectedFailures();

/// Tells the name index that a directory's contents may have changed (after a create,
/// delete or mkdir in it), so the next case-insensitive lookup lists it again.
void ForgetDirectory(const std::string& hostDir);

}  // namespace cw::host
