// The console terminal: single keys and ANSI cursor control.
//
// Keys: on a terminal, one key is read in non-canonical mode without echo and the mode
// is put back after the key and on every way out (normal end, run-time error, Ctrl-C).
// Cursor and function keys become 0 followed by the PC scan code. When standard input
// is a file or a pipe, a key is the first character of the next line (an empty line is
// Enter, CR) and the rest of that line is dropped. End of input stops the program.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace cw {

/// One key; an extended key gives 0 and then, at the next call, its scan code.
char ReadKey();
/// ESC [ s
void SaveCursor();
/// ESC [ u
void RestoreCursor();
/// ESC [ 2J
void ClearScreen();
/// ESC [ K
void ClearToEndOfLine();
/// Moves right (positive columns) or left, then up (positive rows) or down.
void MoveCursor(std::int8_t columns, std::int8_t rows);
/// ESC [ count letter, cut to 5 characters: (14, 'C', 'D') => ESC[14C; (120, ..) => ESC[120
ShortString MoveSequence(std::int8_t n, char positive, char negative);

/// Installs the handlers that put the terminal's mode back on every signal that ends the
/// program (host::InstallTerminalSignalHandlers) and the exit action that does it at the end.
void InstallTerminalRestore();

}  // namespace cw
