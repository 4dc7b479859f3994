#include "converter/line_format.h"

#include <algorithm>
#include <string>

namespace quillon {
namespace {

// A field width is meaningful only up to the line's own limit.
constexpr int kWidthLimit = 255;
// The width text is read over at most this many characters.
constexpr std::size_t kWidthTextMax = 20;

// Position of `token` in `line` at or after `from`, both compared upper-cased.
std::size_t FindToken(std::string_view token, std::string_view line, std::size_t from) {
  if (token.empty() || token.size() > line.size()) return std::string::npos;
  const char first = cw::UpCase(token[0]);
  const bool firstIsLetter = first >= 'A' && first <= 'Z';
  for (std::size_t p = from; p + token.size() <= line.size(); ++p) {
    if (!firstIsLetter) {
      // The tokens begin with "%", which folding leaves alone: jump to the next one.
      p = line.find(first, p);
      if (p == std::string::npos || p + token.size() > line.size()) return std::string::npos;
    }
    std::size_t i = 0;
    while (i < token.size() && cw::UpCase(line[p + i]) == cw::UpCase(token[i])) ++i;
    if (i == token.size()) return p;
  }
  return std::string::npos;
}

bool IsWidthChar(char c) { return c == '+' || c == '-' || (c >= '0' && c <= '9'); }

// Reads an optional sign followed by at least one digit and nothing else; the magnitude
// is held at 255, the most a line can use (and what PadText can be given).
bool ReadWidth(std::string_view text, int& width) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  int magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kWidthLimit) magnitude = kWidthLimit;
  }
  width = negative ? -magnitude : magnitude;
  return true;
}

// Inserts `text` into `line` at `p`, cutting the line at 255; gives the position behind
// the inserted text (held at the line's end when the cut took part of it).
std::size_t InsertAt(std::string& line, std::size_t p, std::string_view text) {
  line.insert(p, text);
  if (line.size() > cw::kShortMax) line.resize(cw::kShortMax);
  return std::min(p + text.size(), line.size());
}

// ReplaceToken on a plain string of at most 255 characters (the formatter's working copy).
bool ReplaceTokenIn(std::string_view token, std::string_view value, std::string& text, std::size_t& from) {
  const std::size_t p = FindToken(token, text, from);
  if (p == std::string::npos) return false;
  text.erase(p, token.size());

  value = value.substr(0, cw::kShortMax);
  if (p < text.size() && text[p] == ':') {
    std::size_t q = p + 1;
    while (q < text.size() && IsWidthChar(text[q])) ++q;
    const std::string_view widthText = std::string_view(text).substr(p + 1, std::min(q - p - 1, kWidthTextMax));
    int width = 0;
    // A colon without a number after it is punctuation ("%N: %D"), or a justification
    // letter without a width ("%N:R"): the value goes where the token stood and the
    // colon and what follows stay as text.
    if (ReadWidth(widthText, width)) {
      text.erase(p, q - p);
      std::uint8_t mode = cw::kFillAfter;
      // Only the three capital letters justify; ":r" stays in the line as text.
      if (p + 1 < text.size() && text[p] == ':') {
        const char letter = text[p + 1];
        if (letter == 'R' || letter == 'L' || letter == 'C') {
          mode = letter == 'R' ? cw::kFillAfter : letter == 'L' ? cw::kFillBefore : cw::kCentre;
          text.erase(p, 2);
        }
      }
      from = InsertAt(text, p, cw::PadText(value, " ", width, mode));
      return true;
    }
  }
  from = InsertAt(text, p, value);
  return true;
}

std::uint8_t ReplaceAllTokensIn(std::string_view token, std::string_view value, std::string& text) {
  // The caller only asks whether anything was replaced; the count cannot pass 255
  // since every replacement moves the search forward in a line of at most 255.
  std::uint8_t count = 0;
  std::size_t from = 0;
  while (ReplaceTokenIn(token, value, text, from)) {
    if (count < 255) ++count;
  }
  return count;
}

}  // namespace

bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line, std::size_t& from) {
  std::string text = line.str();
  if (!ReplaceTokenIn(token, value, text, from)) return false;
  line = std::string_view(text);
  return true;
}

bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line) {
  std::size_t from = 0;
  return ReplaceToken(token, value, line, from);
}

std::uint8_t ReplaceAllTokens(std::string_view token, std::string_view value, cw::ShortString& line) {
  std::string text = line.str();
  const std::uint8_t count = ReplaceAllTokensIn(token, value, text);
  line = std::string_view(text);
  return count;
}

cw::ShortString FormatAreaLine(std::string_view lineFormat, const AreaEntry& entry,
                               const ConverterOptions& options) {
  std::string line;
  FormatAreaLineInto(line, lineFormat, entry, options);
  return cw::ShortString(line);
}

void FormatAreaLineInto(std::string& line, std::string_view lineFormat, const AreaEntry& entry,
                        const ConverterOptions& options) {
  // The guards are joined whole and cut once: cutting a concatenation at 255 at every
  // step or only at its end gives the same first 255 characters.
  line.clear();
  line.reserve(2 * cw::kShortMax + 16);
  if (options.withAccess) {
    if (options.acsDialect) {
      // The "/" is written even with no keys: "ACS Normal" guards as [ACS Normal/].
      line.append("[ACS ").append(entry.accessLevel).append("/").append(entry.accessKeys).append("]");
    } else {
      // Keys guard first, then the level guard: [ifkey]1 [GE Normal]...
      if (!entry.accessKeys.empty()) line.append("[ifkey]").append(entry.accessKeys).append(" ");
      if (!entry.accessLevel.empty()) line.append("[GE ").append(entry.accessLevel).append("]");
    }
  }
  line.append(lineFormat);
  if (line.size() > cw::kShortMax) line.resize(cw::kShortMax);
  // A format without %N is written as it stands, and one without %D gets only its %N:
  // each step runs only when the one before it replaced something.
  if (ReplaceAllTokensIn("%N", entry.tag, line) != 0 && ReplaceAllTokensIn("%D", entry.description, line) != 0) {
    if (!entry.accessLevel.empty()) ReplaceAllTokensIn("%A", entry.accessLevel, line);
    if (!entry.accessKeys.empty()) ReplaceAllTokensIn("%K", entry.accessKeys, line);
  }
}

}  // namespace quillon
