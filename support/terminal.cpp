// The console terminal: single keys and ANSI cursor control on the console output.
#include "support/terminal.h"

#include <string>

#include "support/host.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw {
namespace {

std::uint8_t g_pendingScan = 0;  // the second half of an extended key

/// Writes a sequence to the console output and flushes it (both checked).
void Emit(std::string_view bytes, const Site& where) {
  ConsoleOut().Write(bytes, Io::kChecked, where);
  ConsoleOut().Flush(Io::kChecked, where);
}

/// A key from a file or pipe: the first character of the next line.
char KeyFromLine() {
  std::string line;
  if (!ConsoleIn().ReadLine(line, kShortMax, LineEnds::kText, Io::kChecked)) StopAtEndOfInput();
  if (line.empty()) return 13;  // an empty line is the Enter key
  if (line[0] == 0) {
    // A 0 byte begins an extended key; the next byte is its scan code (a lone 0 is
    // the PC's Ctrl-2, scan code 3).
    g_pendingScan = line.size() > 1 ? static_cast<std::uint8_t>(line[1]) : 3;
    return 0;
  }
  return line[0];
}

}  // namespace

char ReadKey() {
  if (g_pendingScan != 0) {
    char c = static_cast<char>(g_pendingScan);
    g_pendingScan = 0;
    return c;
  }
  if (!ConsoleIn().IsOpen() || !ConsoleOut().IsOpen()) BindConsole();
  int fd = ConsoleIn().Descriptor();
  if (!host::IsTerminal(fd)) {
    ConsoleOut().Flush(Io::kChecked);
    return KeyFromLine();
  }
  InstallTerminalRestore();
  host::TerminalKey key = host::ReadTerminalKey(fd, [] { ConsoleOut().Flush(Io::kChecked); });
  if (key.ended) StopAtEndOfInput();
  if (key.ch == 0) {
    g_pendingScan = key.scan ? key.scan : 3;
    return 0;
  }
  return key.ch;
}

void SaveCursor() { Emit("\x1b[s", Site::current()); }
void RestoreCursor() { Emit("\x1b[u", Site::current()); }
void ClearScreen() { Emit("\x1b[2J", Site::current()); }
void ClearToEndOfLine() { Emit("\x1b[K", Site::current()); }

void MoveCursor(std::int8_t columns, std::int8_t rows) {
  ShortString s = MoveSequence(columns, 'C', 'D');
  s += MoveSequence(rows, 'A', 'B');
  if (!s.empty()) Emit(s, Site::current());
}

ShortString MoveSequence(std::int8_t n, char positive, char negative) {
  if (n == 0) return ShortString();
  char letter = n < 0 ? negative : positive;
  // The count is taken from the low 8 bits: -128 gives 128.
  auto count = static_cast<std::uint8_t>(n < 0 ? -static_cast<int>(n) : n);
  ShortString s(std::string("\x1b[") + std::to_string(count) + letter);
  s.Cut(5);  // three digits leave no room for the letter
  return s;
}

void InstallTerminalRestore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  host::InstallTerminalSignalHandlers();
  InstallExitAction([] { host::RestoreTerminalMode(); });
}

}  // namespace cw
