// The console terminal: single keys and ANSI cursor control.
//
// Keys: on a terminal, one key is read in non-canonical mode without echo and the mode
// is put back after the key and on every way out (normal end, run-time error, Ctrl-C).
// Cursor and function keys become 0 followed by the PC scan code. When standard input
// is a file or a pipe, a key is the first character of the next line (an empty line is
// Enter, CR) and the rest of that line is dropped. End of input stops the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/runtime.h"
#include "support/short_string.h"

namespace cw {

/// One key; an extended key gives 0 and then, at the next call, its scan code.
char ReadKey();
/// ESC [ s
void SaveCursor();
/// ESC [ u
void RestoreCursor();
/// ESC [ 2J, and on a terminal ESC [ H after it (the DOS console's clear homed the cursor)
void ClearScreen();
/// ESC [ K
void ClearToEndOfLine();
/// Moves right (positive columns) or left, then up (positive rows) or down: the
/// `MoveSequence`s, except that on a terminal a count of three digits keeps its letter.
void MoveCursor(std::int8_t columns, std::int8_t rows);
/// ESC [ count letter, cut to 5 characters: (14, 'C', 'D') => ESC[14C; (120, ..) => ESC[120
ShortString MoveSequence(std::int8_t n, char positive, char negative);
/// A progress line: CR, `line` and ESC [ K. On a terminal the line is cut to one column
/// less than the terminal's width, so that it never wraps; `line` is console text of
/// one column a byte (no line end, no escape sequence). Elsewhere it goes out whole.
void ShowProgressLine(std::string_view line, const Site& where = Site::current());

/// Installs the handlers that put the terminal's mode back on every signal that ends the
/// program (host::InstallTerminalSignalHandlers) and the exit action that does it at the end.
void InstallTerminalRestore();

// The console on a terminal (the generator's dialogue).
//
// Text: when standard output is a terminal and the locale's character set is UTF-8,
// console text is shown through the code page 437 table, so the CD's descriptions and
// box characters look as they did on the PC; files, and console text to a pipe or a
// file, keep their code page 437 bytes.
// Line answers: when standard input and output are both terminals, a line is typed in a
// small editor: Left, Right, Home, End, Delete and Backspace (and Ctrl-A, Ctrl-E, Ctrl-K,
// Ctrl-U) edit it, other cursor and function keys do nothing, so no escape sequence
// becomes part of an answer; Ctrl-D on an empty line is the end of input. What is typed
// is kept as typed (a UTF-8 character counts as one for the cursor). From a pipe or a
// file lines are read exactly as before.

/// Sets up the console as above; call once the console is bound.
void SetUpConsoleTerminal();
/// True when console text is shown through the code page 437 table (set up above).
bool ConsoleShowsCodePage437();
/// Reads a line answer of at most `max` characters (the rest of a longer line skipped).
/// In the editor the line end is not shown yet, so the cursor stays behind the answer on
/// its row (a wrong number is blanked there, also on the terminal's last row, which the
/// line end would scroll); `ShowHeldLineEnd` shows it once the answer is taken.
void ReadAnswerHoldingLineEnd(std::string& out, std::size_t max);
/// Shows the line end held back by `ReadAnswerHoldingLineEnd`; nothing when none is held.
void ShowHeldLineEnd();
/// Code page 437 text as a UTF-8 terminal shows it; bytes below 128 are kept as they are
/// (ASCII, line ends, escape sequences): '\xB0\xB1\xB2\xDB' => '░▒▓█'.
void Cp437ToUtf8(std::string_view text, std::string& shown);

}  // namespace cw
