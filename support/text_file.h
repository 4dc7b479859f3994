// The text-file layer: every file of both programs, and the console, goes through it.
//
// Error contract (the same for every operation below that takes an `Io` argument):
//  * Io::kChecked: when the operation fails, or a failure was already pending, the
//    program stops with the run-time error report of that code (runtime.h).
//  * Io::kUnchecked: a failure is only left pending; when a code is pending already,
//    that first code stays.
//  * While a code is pending, reads, writes and end-of-file tests do nothing (the
//    end-of-file test then answers true); opening, creating, closing, deleting and
//    making directories still run.
//  * `IoResult` gives the pending code (0 when none) and clears it.
// Codes: 2, 3, 4, 5 and 100/101 from the host (host.h maps them), 102 file not bound to
// a name, 103 file not open, 104 not open for input, 105 not open for output.
//
// Reading: a line ends at CR (a LF right after it belongs to the line end) and, since
// Linux tools write lone LFs, at a lone LF too. A Ctrl-Z byte or the physical end ends
// the file. A line read with a maximum of N keeps its first N characters and the rest
// of that line is skipped. Reading past the end gives empty lines and no error.
// Writing: WriteLine ends every line with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "support/runtime.h"
#include "support/short_string.h"

namespace cw {

enum class Io { kChecked, kUnchecked };

/// The pending I/O code, cleared by the query (Turbo Pascal's IOResult).
int IoResult();
/// The pending I/O code without clearing it.
int PendingIoCode();
/// Leaves `code` pending (used by layers that do their own system calls).
void SetPendingIoCode(int code);
/// Hands every open output's buffered bytes to the host, quietly (the program is ending).
void FlushAllOpenFiles();
/// Hands the console's buffered text to the host at the end of the program; gives the
/// code of a failure (0 when it went out).
int FlushConsoleAtEnd();
/// Stops the program when a code is pending (the check after an Io::kChecked operation).
void CheckIo(const Site& where = Site::current());

/// Keeps the code pending at its making across an operation that must not lose it: an
/// earlier failed write has to stop the run later, whatever the operation in between did.
class KeepPendingCode {
 public:
  enum class During {
    // The operation runs with the code pending (it may query and clear codes of its
    // own); when it leaves none pending, the earlier one is pending again, and a
    // failure of its own that it leaves stands.
    kPending,
    // The code is set aside while the operation runs (so that an operation that does
    // nothing while a code is pending still runs) and put back after it; the
    // operation's own failure is dropped.
    kSetAside,
  };
  explicit KeepPendingCode(During during = During::kPending);
  ~KeepPendingCode();
  KeepPendingCode(const KeepPendingCode&) = delete;
  KeepPendingCode& operator=(const KeepPendingCode&) = delete;

  /// The code pending now: with kSetAside, the operation's own failure (0 when none).
  int Code() const { return PendingIoCode(); }
  /// Clears a failure the operation left pending, so that only the earlier code remains.
  void DropNewFailure();

 private:
  int saved_;
  During during_;
};

/// Which bytes end a line besides CR, CR LF and LF.
enum class LineEnds { kText, kTextAndNul };

class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::string_view name) { Bind(name); }
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  /// Binds the file to a DOS-style name (the host layer maps it when it is used).
  void Bind(std::string_view name);
  const std::string& Name() const { return name_; }
  bool IsOpen() const { return mode_ != Mode::kClosed; }
  /// True when nothing was written yet or the last byte written ended a line.
  bool AtLineStart() const { return lastByte_ == '\n'; }

  /// Opens for reading from the start (reopens when already open).
  void OpenRead(Io io = Io::kChecked, const Site& where = Site::current());
  /// Creates the file empty for writing (replacing any file of that name).
  void Create(Io io = Io::kChecked, const Site& where = Site::current());
  /// Creates the file empty for writing as a new file: never over an existing name and
  /// never through a link (code 5 when the name is taken).
  void CreateNew(Io io = Io::kChecked, const Site& where = Site::current());
  /// True at the physical end, before a Ctrl-Z, or while a code is pending.
  bool AtEnd(Io io = Io::kChecked, const Site& where = Site::current());
  /// One line, cut at 255 characters (rest of the line skipped).
  ShortString ReadLine(Io io = Io::kChecked, const Site& where = Site::current());
  /// One line into `out`, cut at `max` characters; gives false at the end of the file
  /// before anything was read (a last line without line end still counts as a line).
  bool ReadLine(std::string& out, std::size_t max, LineEnds ends, Io io = Io::kChecked,
                const Site& where = Site::current());
  /// One character; at the end of the file the character 26 (Ctrl-Z) is given.
  char ReadChar(Io io = Io::kChecked, const Site& where = Site::current());
  /// Writes the bytes as they are.
  void Write(std::string_view text, Io io = Io::kChecked, const Site& where = Site::current());
  /// Writes the bytes and CR LF.
  void WriteLine(std::string_view text, Io io = Io::kChecked, const Site& where = Site::current());
  /// Hands buffered output to the host.
  void Flush(Io io = Io::kChecked, const Site& where = Site::current());
  /// Closes the file (flushing output first).
  void Close(Io io = Io::kChecked, const Site& where = Site::current());
  /// Deletes the named file (the file must not be open).
  void Erase(Io io = Io::kChecked, const Site& where = Site::current());

  /// Attaches the file to an already open host descriptor (the console's 0 and 1).
  void AttachDescriptor(int fd, bool forOutput);
  /// Attaches the file, for output, to descriptor `fd`, which it then owns and closes: a
  /// file made under another name than its own (a staged output), its failures named by
  /// the name it is bound to.
  void AdoptOutputDescriptor(int fd);
  int Descriptor() const { return fd_; }
  /// When set, reading a line or a character at the end of the file stops the program
  /// with a clear message instead of giving empty text (the console's input: a
  /// dialogue answered from a file must not ask again forever once the answers end).
  void SetStopAtEnd(bool stop) { stopAtEnd_ = stop; }
  /// The console on a terminal: the bytes written go through `filter` on their way to
  /// the host (code page 437 shown as UTF-8), and lines are read by `reader` (the line
  /// editor) instead of from the buffer. Null: as for any file.
  using OutputFilter = void (*)(std::string_view bytes, std::string& shown);
  using LineReader = bool (*)(std::string& out, std::size_t max);
  void SetOutputFilter(OutputFilter filter) { filter_ = filter; }
  void SetLineReader(LineReader reader) { reader_ = reader; }

 private:
  enum class Mode { kClosed, kInput, kOutput };
  bool Fill(Io io, const Site& where);  // true when at least one byte is buffered
  int PeekByte(Io io, const Site& where);  // -1 at physical end
  void Fail(int code, Io io, const Site& where, FileOperation operation);
  void FlushBuffer(Io io, const Site& where);
  int HandOver();  // the buffered bytes to the host (through the filter); the code
  void ReleaseDescriptor();
  void CloseBeforeReopening(const Site& where);
  bool ReadyToRead(Io io, const Site& where);
  void CreateBy(int (*make)(std::string_view, int*), Io io, const Site& where);

  std::string name_;
  bool bound_ = false;
  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool stopAtEnd_ = false;
  bool physicalEnd_ = false;
  char lastByte_ = '\n';
  OutputFilter filter_ = nullptr;
  LineReader reader_ = nullptr;
  std::vector<char> buffer_;  // what an output holds until it is written
  // What an input read last. Allocated once and never cleared: the read fills it, and
  // opening one of a run's thousands of lists must not clear 64 KB first.
  std::unique_ptr<char[]> readBuffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

/// Makes one directory level (the name may end with a backslash or not).
void MakeDirectory(std::string_view name, Io io = Io::kChecked, const Site& where = Site::current());
/// Deletes a file by name.
void EraseFile(std::string_view name, Io io = Io::kChecked, const Site& where = Site::current());
/// Reads a whole file as bytes (the banner font): checked, stops on any failure.
std::vector<std::uint8_t> ReadWholeFile(std::string_view name, const Site& where = Site::current());
/// Reads a whole file as bytes into `bytes`; gives the code of a failure (0 when read),
/// which neither stops the program nor stays pending.
int TryReadWholeFile(std::string_view name, std::vector<std::uint8_t>& bytes);

/// The console: standard input and standard output as text files.
TextFile& ConsoleIn();
TextFile& ConsoleOut();
/// Stops the program because standard input ended while an answer was awaited.
[[noreturn]] void StopAtEndOfInput();
/// Binds and opens the console input and output (both checked). Idempotent.
void BindConsole();

/// One line into a zero-terminated buffer of `size` bytes (at least 2): at most size - 1
/// characters are stored; gives false when the buffer filled first, the rest of the line
/// then coming with the next call. At the end it stores the one-character text Ctrl-Z.
bool ReadLineSz(TextFile& file, char* buffer, std::uint16_t size);

}  // namespace cw
