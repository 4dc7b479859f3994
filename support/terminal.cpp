// The console terminal: single keys and ANSI cursor control on the console output.
#include "support/terminal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/host.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw {
namespace {

std::uint8_t g_pendingScan = 0;  // the second half of an extended key

/// True when the console was set up on a terminal (`SetUpConsoleTerminal`).
bool OnTerminal();

/// ESC [ count letter, whole, or cut to 5 characters as the DOS console's short string
/// of the sequence was.
ShortString MoveText(std::int8_t n, char positive, char negative, bool cut) {
  if (n == 0) return ShortString();
  char letter = n < 0 ? negative : positive;
  // The count is taken from the low 8 bits: -128 gives 128.
  auto count = static_cast<std::uint8_t>(n < 0 ? -static_cast<int>(n) : n);
  ShortString s(std::string("\x1b[") + std::to_string(count) + letter);
  if (cut) s.Cut(5);  // three digits leave no room for the letter
  return s;
}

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
// The DOS console's clear also put the cursor at the top left; a terminal's ESC [ 2J
// leaves it where it was, so on one the home is sent after it. A pipe or a file keeps
// the bytes the program always wrote.
void ClearScreen() { Emit(OnTerminal() ? "\x1b[2J\x1b[H" : "\x1b[2J", Site::current()); }
void ClearToEndOfLine() { Emit("\x1b[K", Site::current()); }

void MoveCursor(std::int8_t columns, std::int8_t rows) {
  // A cut sequence ends at the next character written, which a terminal then takes for
  // the sequence's letter ('ESC[115^'): on a terminal the move is sent whole.
  bool cut = !OnTerminal();
  ShortString s = MoveText(columns, 'C', 'D', cut);
  s += MoveText(rows, 'A', 'B', cut);
  if (!s.empty()) Emit(s, Site::current());
}

ShortString MoveSequence(std::int8_t n, char positive, char negative) { return MoveText(n, positive, negative, true); }

void ShowProgressLine(std::string_view line, const Site& where) {
  TextFile& out = ConsoleOut();
  if (OnTerminal()) {
    // A line wider than the terminal would wrap, and the next one, written from the
    // start of its last row, would leave the rows above it standing. The last column
    // stays free too: text there leaves the cursor waiting to wrap, and the clear that
    // follows would blank that column again.
    auto room = static_cast<std::size_t>(std::max(host::TerminalColumns(out.Descriptor()), 2) - 1);
    if (line.size() > room) line = line.substr(0, room);
  }
  out.Write("\r", Io::kChecked, where);
  out.Write(line, Io::kChecked, where);
  Emit("\x1b[K", where);
}

void InstallTerminalRestore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  host::InstallTerminalSignalHandlers();
  InstallExitAction([] { host::RestoreTerminalMode(); });
}

}  // namespace cw

// ---------------------------------------------------------------------------------------
// The console on a terminal: the code page 437 table, and the line editor.

namespace cw {
namespace {

// Code page 437, bytes 128 to 255, as Unicode code points.
constexpr std::uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::uint16_t cp, std::string& out) {
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

struct TerminalConsole {
  bool terminal = false;  // the console's output is a terminal
  bool utf8 = false;    // text is shown through the code page 437 table
  bool editor = false;  // line answers are typed in the editor
  bool holdLineEnd = false;
  bool lineEndHeld = false;
  int width = 80;
  // Where the terminal's cursor stands, followed through the text written: the editor
  // needs the column its answer starts in to move over lines that wrap. A column equal
  // to the width is the terminal's pending wrap after the last column was written.
  int column = 0;
  int savedColumn = 0;
  int escape = 0;  // 0 text, 1 after ESC, 2 in ESC [ ...
  int parameter = 0;
  int parameters = 1;  // how many the sequence has had so far
};

TerminalConsole& Terminal() {
  static TerminalConsole t;
  return t;
}

bool OnTerminal() { return Terminal().terminal; }

/// Follows the cursor's column over one byte written to the terminal.
void FollowColumn(TerminalConsole& t, unsigned char b) {
  if (t.escape == 1) {
    t.escape = b == '[' ? 2 : 0;
    t.parameter = 0;
    t.parameters = 1;
    return;
  }
  if (t.escape == 2) {
    if (b >= '0' && b <= '9') {
      t.parameter = std::min(t.parameter * 10 + (b - '0'), 10000);
      return;
    }
    if (b == ';') {  // the column of ESC [ row ; column H is the last parameter
      t.parameter = 0;
      t.parameters = 2;
      return;
    }
    if (b < 0x40 || b > 0x7E) return;  // other parameter bytes
    t.escape = 0;
    int n = std::max(t.parameter, 1);
    if (b == 'H' || b == 'f') t.column = t.parameters > 1 ? std::min(n, t.width) - 1 : 0;
    if (b == 's') t.savedColumn = t.column;
    if (b == 'u') t.column = t.savedColumn;
    if (b == 'C') t.column = std::min(t.column + n, t.width - 1);
    if (b == 'D') t.column = std::max(std::min(t.column, t.width - 1) - n, 0);
    if (b == 'G') t.column = std::min(n, t.width) - 1;
    return;
  }
  if (b == 27) t.escape = 1;
  else if (b == '\r' || b == '\n') t.column = 0;
  else if (b == '\b') t.column = std::max(std::min(t.column, t.width - 1) - 1, 0);
  else if (b == '\t') t.column = std::min((t.column / 8 + 1) * 8, t.width - 1);
  else if (b >= 32 && b != 127) t.column = t.column >= t.width ? 1 : t.column + 1;
}

void ShowConsoleText(std::string_view bytes, std::string& shown) {
  TerminalConsole& t = Terminal();
  for (unsigned char b : bytes) FollowColumn(t, b);
  if (t.utf8) Cp437ToUtf8(bytes, shown);
  else shown.assign(bytes);
}

/// Bytes straight to the terminal, after the console text written before them.
void WriteRaw(const std::string& bytes) {
  ConsoleOut().Flush(Io::kUnchecked);
  if (!bytes.empty()) host::WriteBytes(ConsoleOut().Descriptor(), bytes.data(), bytes.size());
}

// A small editor of our own rather than libedit: the prompt is already on the screen
// when the answer is read (libedit redraws its own prompt from the first column), the
// number question keeps its saved cursor position and blanks a wrong answer itself,
// answers are cut at 20 or 255 characters, single keys are read from the same
// descriptor right after a line (libedit reads ahead into its own buffer), and the
// echo has to follow the console's code page 437 display.

/// The line being edited: characters (one or more bytes each, a UTF-8 sequence being
/// one), the cursor, and where the terminal's cursor is.
class LineEditor {
 public:
  LineEditor(std::size_t max, int startColumn, int width) : max_(max), start_(startColumn), width_(width) {}

  /// Edits until Enter; false when the input ended.
  bool Run() {
    for (;;) {
      host::TerminalKey key = host::ReadTerminalKeyKeepingMode(ConsoleIn().Descriptor());
      if (key.ended) return false;
      auto c = static_cast<unsigned char>(key.ch);
      if (c == 0) {
        Extended(key.scan);
      } else if (c == 13 || c == 10) {
        Move(chars_.size());
        return true;
      } else if (c == 4 && chars_.empty()) {
        return false;  // Ctrl-D on an empty line, as the terminal's own line editing has it
      } else if (c < 32 || c == 127) {
        Control(c);
      } else {
        Insert(Character(c));
      }
    }
  }

  std::string Text() const {
    std::string text;
    for (const auto& ch : chars_) text += ch;
    return text;
  }
  /// The column behind the answer, as the tracker of console text counts it.
  int EndColumn() const {
    std::size_t pos = start_ + chars_.size();
    return chars_.empty() || pos % width_ ? static_cast<int>(pos % width_) : 0;
  }

 private:
  std::size_t Row(std::size_t i) const { return (start_ + i) / width_; }
  std::size_t Column(std::size_t i) const { return (start_ + i) % width_; }
  // Text that ends in the last column leaves the terminal waiting to wrap; a line end
  // there puts the cursor where the next character would go, so moves can be counted.
  bool EndsAtMargin(std::size_t i) const { return i > 0 && Column(i) == 0; }

  std::string MoveSequence(std::size_t from, std::size_t to) const {
    if (from == to) return "";
    std::string s;
    if (Row(to) < Row(from)) s += "\x1b[" + std::to_string(Row(from) - Row(to)) + "A";
    if (Row(to) > Row(from)) s += "\x1b[" + std::to_string(Row(to) - Row(from)) + "B";
    s += '\r';
    if (Column(to) > 0) s += "\x1b[" + std::to_string(Column(to)) + "C";
    return s;
  }

  void Move(std::size_t to) {
    WriteRaw(MoveSequence(shownAt_, to));
    shownAt_ = cursor_ = to;
  }

  /// Writes the line again from its start and puts the cursor back.
  void Redraw() {
    std::string s = MoveSequence(shownAt_, 0) + Text();
    if (EndsAtMargin(chars_.size())) s += "\r\n";
    s += "\x1b[J";  // what is left of a longer line before
    s += MoveSequence(chars_.size(), cursor_);
    shownAt_ = cursor_;
    WriteRaw(s);
  }

  std::size_t Bytes() const {
    std::size_t n = 0;
    for (const auto& ch : chars_) n += ch.size();
    return n;
  }

  /// One typed character: a UTF-8 sequence whole in a UTF-8 locale, else one byte.
  std::string Character(unsigned char lead) {
    std::string ch(1, static_cast<char>(lead));
    if (!Terminal().utf8 || lead < 0xC0) return ch;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i) {
      host::TerminalKey k = host::ReadTerminalKeyKeepingMode(ConsoleIn().Descriptor());
      if (k.ended || (static_cast<unsigned char>(k.ch) & 0xC0) != 0x80) return "";
      ch += k.ch;
    }
    return ch;
  }

  void Insert(const std::string& ch) {
    // The answer is cut at its maximum as a typed line would be: what does not fit is
    // not taken.
    if (ch.empty() || Bytes() + ch.size() > max_) return;
    bool atEnd = cursor_ == chars_.size();
    chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(cursor_), ch);
    ++cursor_;
    if (!atEnd) return Redraw();
    std::string s = MoveSequence(shownAt_, cursor_ - 1) + ch;
    if (EndsAtMargin(cursor_)) s += "\r\n";
    shownAt_ = cursor_;
    WriteRaw(s);
  }

  void Erase(std::size_t from, std::size_t to) {
    if (from >= to) return;
    chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(from), chars_.begin() + static_cast<std::ptrdiff_t>(to));
    cursor_ = from;
    Redraw();
  }

  void Extended(std::uint8_t scan) {
    switch (scan) {
      case 75: if (cursor_ > 0) Move(cursor_ - 1); break;             // Left
      case 77: if (cursor_ < chars_.size()) Move(cursor_ + 1); break;  // Right
      case 71: Move(0); break;                                        // Home
      case 79: Move(chars_.size()); break;                            // End
      case 83: Erase(cursor_, std::min(cursor_ + 1, chars_.size())); break;  // Delete
      default: break;  // Up, Down, PgUp, PgDn, Ins, function keys: nothing to do in a line
    }
  }

  void Control(unsigned char c) {
    switch (c) {
      case 8: if (cursor_ > 0) Erase(cursor_ - 1, cursor_); break;  // Backspace
      case 4: Erase(cursor_, std::min(cursor_ + 1, chars_.size())); break;  // Ctrl-D
      case 1: Move(0); break;                                        // Ctrl-A
      case 5: Move(chars_.size()); break;                            // Ctrl-E
      case 11: Erase(cursor_, chars_.size()); break;                 // Ctrl-K
      case 21: Erase(0, cursor_); break;                             // Ctrl-U
      default: break;  // Tab, Esc and the rest: not part of an answer
    }
  }

  std::size_t max_;
  std::size_t start_;
  std::size_t width_;
  std::vector<std::string> chars_;
  std::size_t cursor_ = 0;
  std::size_t shownAt_ = 0;  // where the terminal's cursor is
};

bool EditLine(std::string& out, std::size_t max) {
  TerminalConsole& t = Terminal();
  ConsoleOut().Flush(Io::kUnchecked);  // the prompt, so that its column is known
  t.width = std::max(host::TerminalColumns(ConsoleOut().Descriptor()), 2);
  InstallTerminalRestore();
  LineEditor editor(max, std::min(t.column, t.width) % t.width, t.width);
  bool ended = !editor.Run();
  host::RestoreTerminalMode();
  if (ended) StopAtEndOfInput();
  out = editor.Text();
  t.column = editor.EndColumn();
  t.lineEndHeld = t.holdLineEnd;
  if (!t.holdLineEnd) {
    WriteRaw("\r\n");
    t.column = 0;
  }
  return true;
}

}  // namespace

void Cp437ToUtf8(std::string_view text, std::string& shown) {
  shown.clear();
  shown.reserve(text.size() + text.size() / 2);
  for (unsigned char b : text) {
    if (b < 128) shown += static_cast<char>(b);
    else AppendUtf8(kCp437High[b - 128], shown);
  }
}

void SetUpConsoleTerminal() {
  if (!ConsoleOut().IsOpen()) BindConsole();
  if (!host::IsTerminal(ConsoleOut().Descriptor())) return;
  TerminalConsole& t = Terminal();
  t.terminal = true;
  t.width = std::max(host::TerminalColumns(ConsoleOut().Descriptor()), 2);
  t.utf8 = host::LocaleUsesUtf8();
  ConsoleOut().SetOutputFilter(ShowConsoleText);
  // Typed text is echoed by the editor; with output to a file the terminal's own echo
  // is the only one the user would see, so the editor needs both ends.
  if (host::IsTerminal(ConsoleIn().Descriptor())) {
    t.editor = true;
    ConsoleIn().SetLineReader(EditLine);
  }
}

bool ConsoleShowsCodePage437() { return Terminal().utf8; }

void ReadAnswerHoldingLineEnd(std::string& out, std::size_t max) {
  TerminalConsole& t = Terminal();
  t.holdLineEnd = true;
  t.lineEndHeld = false;
  ConsoleIn().ReadLine(out, max, LineEnds::kText);
  t.holdLineEnd = false;
}

void ShowHeldLineEnd() {
  TerminalConsole& t = Terminal();
  if (!t.lineEndHeld) return;
  t.lineEndHeld = false;
  ConsoleOut().Write("\r\n", Io::kUnchecked);
  ConsoleOut().Flush(Io::kUnchecked);
}

}  // namespace cw
