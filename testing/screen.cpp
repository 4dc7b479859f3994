/*
 * Replays terminal output into a grid of cells so that tests can read back what is visible. Feed
 * decodes the bytes one at a time, passing printable characters to Put and finished escape
 * sequences to Sequence; both work on the same cursor and cells. The decoding state lives in
 * members, so a sequence may be split between two Feed calls. Row and Text only read the grid.
 */
#include "testing/screen.h"

#include <algorithm>

namespace cwtest {

Screen::Screen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<std::string>(columns, " ")) {}

void Screen::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // Dropping the top row and appending a blank one keeps exactly rows_ rows, so row_ stays a valid
  // index without moving.
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_, " ");
}

void Screen::Put(const std::string& ch) {
  // With 80 columns, the 80th character leaves column_ at 79 and sets the flag; the 81st first
  // moves to column 0 of the next row. Wrapping at once would scroll the screen as soon as its
  // bottom right cell was filled.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_] = ch;
  if (column_ + 1 < columns_) ++column_;
  else pendingWrap_ = true;
}

void Screen::Sequence(char final, int n) {
  // A missing or zero parameter moves the cursor by one; J looks at the raw n instead, since there
  // 0 and 2 differ.
  int count = std::max(n, 1);
  pendingWrap_ = false;
  switch (final) {
    case 's': savedRow_ = row_; savedColumn_ = column_; break;
    case 'u': row_ = savedRow_; column_ = savedColumn_; break;
    case 'A': row_ = std::max(row_ - count, 0); break;
    case 'B': row_ = std::min(row_ + count, rows_ - 1); break;
    case 'C': column_ = std::min(column_ + count, columns_ - 1); break;
    case 'D': column_ = std::max(column_ - count, 0); break;
    // Columns are counted from 1 in the sequence and from 0 here: 5 gives column_ 4, and 200 on 80
    // columns gives 79.
    case 'G': column_ = std::min(count, columns_) - 1; break;
    case 'H': row_ = 0; column_ = 0; break;  // home (the sequences written carry no position)
    case 'K': std::fill(cells_[row_].begin() + column_, cells_[row_].end(), " "); break;
    case 'J':
      if (n == 2) {
        for (auto& r : cells_) std::fill(r.begin(), r.end(), " ");
      } else {
        std::fill(cells_[row_].begin() + column_, cells_[row_].end(), " ");
        for (int r = row_ + 1; r < rows_; ++r) std::fill(cells_[r].begin(), cells_[r].end(), " ");
      }
      break;
    default: break;
  }
}

void Screen::Feed(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (escape_ == 1) {
      escape_ = b == '[' ? 2 : 0;
      parameter_.clear();
      continue;
    }
    if (escape_ == 2) {
      if (b >= 0x40 && b <= 0x7E) {
        escape_ = 0;
        Sequence(static_cast<char>(b), parameter_.empty() ? 0 : std::stoi(parameter_));
      } else if (b >= '0' && b <= '9') {
        parameter_ += static_cast<char>(b);
      }
      continue;
    }
    // The lead byte set how many bytes follow, so a three-byte character reaches Put once, as one
    // cell.
    if (utf8More_ > 0) {
      utf8_ += static_cast<char>(b);
      if (--utf8More_ == 0) Put(utf8_);
      continue;
    }
    if (b == 27) escape_ = 1;
    else if (b == '\r') { column_ = 0; pendingWrap_ = false; }
    else if (b == '\n') { pendingWrap_ = false; LineFeed(); }
    else if (b == '\b') { pendingWrap_ = false; column_ = std::max(column_ - 1, 0); }
    else if (b >= 0xC0) { utf8_.assign(1, static_cast<char>(b)); utf8More_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1; }
    else if (b >= 32 && b != 127) Put(std::string(1, static_cast<char>(b)));
  }
}

std::string Screen::Row(int r) const {
  std::string text;
  for (const auto& ch : cells_[r]) text += ch;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Screen::Text() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "\n" : "") + rows[i];
  return text;
}

}  // namespace cwtest
