// Files, paths and directories: the find operations, path splitting and expansion, the
// command line's words, the program's own directory and the scratch-file name.
//
// Paths are DOS-style texts; the host layer (host.h) maps them when they are used.
// Long names (longer than 8.3) are kept whole: nothing is cut to 12 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fat_terms.h"
#include "support/short_string.h"

namespace cw {

struct FindState;  // the host's side of an open search

/// One directory entry as the find operations give it.
struct SearchRecord {
  std::uint8_t attribute = 0;
  std::uint32_t packedTime = 0;  // FAT date in the upper 16 bits, time in the lower
  std::uint32_t size = 0;        // held at 4294967295 when larger
  std::string name;              // the entry's name, whole
  std::shared_ptr<FindState> search;  // the open search ("handle"), null when closed
};

/// Result code of the latest find operation or current-directory query (0 = success).
int LastFindError();

/// Looks up the first entry matching `pattern` (DOS wildcards in the last component).
void FindFirstEntry(std::string_view pattern, std::uint16_t attributes, SearchRecord& rec);
/// The next entry of the same search.
void FindNextEntry(SearchRecord& rec);
/// Closes the search.
void EndFind(SearchRecord& rec);

/// True when a file or directory of that name or pattern exists.
bool NameExists(std::string_view path);
/// True when the first match is neither a directory nor a volume label.
bool FileExists(std::string_view path);

/// Splits a path; flags 8 wildcard in the name, 4 directory, 2 name, 1 extension.
///   'C:\TOOLS\X.EXE' => dir 'C:\TOOLS\', name 'X', ext '.EXE', flags 7
///   'ABCDEFGHIJ.TEXT' => name 'ABCDEFGH', ext '.TEX' (cut to 8 and 4)
/// `/` ends a directory part as "\" does, so host paths split too.
std::uint16_t SplitPath(std::string_view path, std::string* dir, std::string* name, std::string* ext);

/// Absolute, upper-cased form with "." and ".." resolved: 'c:\a\.\b\..\c' => 'C:\A\C'.
/// When no drive holds the working directory, or for a host path ('/srv/cd') while
/// the current drive is not rooted at "/", the upper-cased host path: '/SRV/CD' (the
/// host layer still finds it, by letter case).
std::string ExpandPath(std::string_view path);
/// The current directory of a drive (0 = current, 1 = A): 'C:\' or 'C:\WORK' (the
/// host working directory when no drive holds it); sets the last find error (15 for a
/// drive that does not exist).
std::string CurrentDirectory(int drive);

/// The value of an environment variable, or null when it is not set.
const char* EnvironmentValue(const char* name);
/// Looks for the file `name` in each directory of a ";"-separated list, in turn;
/// gives the first directory + name that exists, empty when none does.
std::string SearchFileOnPath(std::string_view name, std::string_view list);

/// The argument text (the arguments as typed after the program's name), rebuilt from argv.
void SetCommandLine(int argc, char** argv);
/// Word n of the argument text (n <= 0: the program name), cut to `maxLen`.
std::string ArgumentWord(int n, std::size_t maxLen = 255);
/// The argument text as a short string; empty without a command line.
ShortString ArgumentText();
/// The arguments from positional argument `first` on, joined as the argument text joins
/// them and not cut at 255; from the third on, one that is no switch and holds no quote
/// is quoted again.  a.ctl b.mec /A %N %D, first 1 => 'a.ctl b.mec /A "%N %D"';  first 3 => '/A "%N %D"'
std::string WholeArgumentText(int first = 1);
/// Number of space-separated words of the argument text.
int ArgumentWordCount();
/// Number of positional arguments (argv without the program name).
int ArgumentCount();
/// Positional argument i (1-based), whole.
std::string PositionalArgument(int i);

/// Full path of a program file found in the current directory or on PATH (":"- or
/// ";"-separated): the name as given, then with ".COM", then ".EXE"; empty if none.
std::string FindProgramFile(std::string_view name);
/// The program's own directory: argv[0]'s directory part as typed, else the PATH
/// directory holding the program, else that of /proc/self/exe; it ends with a
/// separator ("\" after a DOS path, "/" after a host path).
///   '..\X.EXE' => '..\';  'cordwain' found in /usr/local/bin => '/usr/local/bin/'
ShortString ProgramDirectory();
/// The "TempDir" setting: always empty (no configuration file is read), so
/// `TempDirectory` takes TEMP.
const std::string& TempDirSetting();
/// The temporary directory: the TempDir setting or else TEMP, with a separator added;
/// empty when neither is set.
std::string TempDirectory();
/// `directory` + the 8-letter name the clock gives `step` minutes from now (the day's
/// number and the minute's, in letters).
std::string ScratchName(std::string_view directory, std::int32_t step);
/// `directory` + an 8-letter name made from the clock that names no existing file:
/// when the clock's name is taken, the names of the following minutes are tried.
std::string UniqueScratchName(std::string_view directory);
/// N in base 26 with digits A..Z, padded with "A" to `minLetters`: (0, 3) => 'AAA', (26, 0) => 'BA'.
ShortString LetterCode(std::int32_t n, int minLetters);
/// Asks for `n` file handles (the limit is raised, never lowered); the answer is ignored.
void SetFileHandleLimit(std::uint16_t n);

}  // namespace cw
