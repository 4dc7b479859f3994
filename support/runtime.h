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
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

/// The stable site text of a source location: 'text_file.cpp' line 120 => 'A1B2:0078'.
std::string SiteText(const Site& where);

/// Writes the run-time error report for `code`, runs the end-of-program actions and exits.
[[noreturn]] void RunError(int code, const Site& where = Site::current());

/// Installs an action run when the program ends for any reason; actions run newest first.
void InstallExitAction(std::function<void()> action);

/// Runs the end-of-program actions (once), flushes the console, ends its last line on a
/// terminal and exits with `code`.
[[noreturn]] void ExitProgram(int code);

/// Runs the end-of-program actions without exiting (used by signal handlers' last step
/// and by tests); running them twice does nothing the second time.
void RunExitActions();

/// Makes exhausted memory anywhere stop the program with run-time error 203.
void InstallHeapErrorHandler();

}  // namespace cw
