#include "generator/prompts.h"

#include <string>

#include "support/terminal.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// Answers to number questions are read into a 20-character text, as the original's
// String[20] did: the rest of a longer line is dropped, so a long run of digits
// followed by garbage past column 20 still converts.
constexpr std::size_t kNumberAnswerMax = 20;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ConvertNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // The magnitude is gathered in 64 bits so that the range test sees the true value.
  std::uint64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(d);
      if (magnitude > 0xFFFFFFFFu) return std::nullopt;
    }
    // A hexadecimal number is a 32-bit pattern: '$FFFFFFFF' is -1.
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > 2147483648u) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

bool ReadYesNo(std::string_view prompt) {
  TextFile& out = ConsoleOut();
  out.Write(prompt, Io::kUnchecked);
  out.Write(" (Y/N)?", Io::kUnchecked);
  out.Flush(Io::kUnchecked);
  char key = 0;
  for (;;) {
    key = UpCase(ReadKey());
    if (key == 'Y' || key == 'N') break;
    // An extended key arrives as 0 and then its scan code; the scan code is dropped
    // here so that a function key whose code happens to be 'N' or 'Y' answers nothing.
    if (key == 0) ReadKey();
  }
  out.WriteLine(std::string(1, key), Io::kUnchecked);
  return key == 'Y';
}

std::uint16_t ReadNumber(std::string_view prompt) {
  TextFile& out = ConsoleOut();
  out.Write(prompt, Io::kUnchecked);
  out.Flush(Io::kUnchecked);
  SaveCursor();
  std::size_t previousLength = 0;
  for (;;) {
    // On a terminal the wrong answer and its echo stay on the prompt line; the user
    // types the next one in the same place once it has been blanked.
    RestoreCursor();
    if (previousLength > 0) {
      out.Write(std::string(previousLength, ' '), Io::kUnchecked);
      out.Flush(Io::kUnchecked);
    }
    RestoreCursor();
    std::string answer;
    // On a terminal the line end is shown only once the answer is taken: the cursor
    // then stays on the prompt's row, which the saved position names also when that
    // row is the terminal's last (a line end there would scroll it up one).
    ReadAnswerHoldingLineEnd(answer, kNumberAnswerMax);
    previousLength = answer.size();
    if (auto n = ConvertNumber(answer)) {
      ShowHeldLineEnd();
      return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*n));
    }
  }
}

ShortString ReadTextDefault(const ShortString& defaultText) {
  TextFile& out = ConsoleOut();
  if (!defaultText.empty()) {
    out.Write("[" + defaultText.str() + "] ", Io::kUnchecked);
    out.Flush(Io::kUnchecked);
  }
  ShortString line = ConsoleIn().ReadLine();
  return line.empty() ? defaultText : line;
}

}  // namespace cw::cordwain
