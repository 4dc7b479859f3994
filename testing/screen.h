// A small model of a terminal screen, for tests that check what the user sees rather
// than the bytes: the text the programs write and the cursor sequences they use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cwtest {

/// A screen of rows x columns as xterm shows it: printable characters (a UTF-8
/// sequence is one), CR, LF, BS, and ESC [ with s, u, A, B, C, D, G, H, K, J and 2J. The
/// cursor waits at the right margin until the next character wraps it; a line feed on
/// the last row scrolls the screen up, and a saved cursor position stays where it was.
class Screen {
 public:
  Screen(int rows, int columns);
  void Feed(std::string_view bytes);
  /// Row r (0 = top) without its trailing spaces.
  std::string Row(int r) const;
  /// Every row, trailing spaces removed, joined with "\n"; empty rows at the end left out.
  std::string Text() const;
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  void Put(const std::string& ch);
  void LineFeed();
  void Sequence(char final, int parameter);

  int rows_, columns_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0, column_ = 0;
  bool pendingWrap_ = false;
  int savedRow_ = 0, savedColumn_ = 0;
  int escape_ = 0;
  std::string parameter_;
  std::string utf8_;
  int utf8More_ = 0;
};

}  // namespace cwtest
