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

// The line being formatted: its characters, and beside them (when kept) one mark per
// character saying whether it came from an area's value. The marks travel with every
// insertion, deletion and cut, so that the values' brackets can be doubled once the line
// is complete.
struct WorkLine {
  std::string& text;
  std::string* fromValue;  // null when the caller needs no marks

  void Erase(std::size_t p, std::size_t n) {
    text.erase(p, n);
    if (fromValue) fromValue->erase(p, n);
  }
  // Inserts at `p`, cutting the line at 255; gives the position behind the inserted text
  // (held at the line's end when the cut took part of it).
  std::size_t Insert(std::size_t p, std::string_view inserted, bool isValue) {
    text.insert(p, inserted);
    if (fromValue) fromValue->insert(p, inserted.size(), isValue ? '\1' : '\0');
    if (text.size() > cw::kShortMax) {
      text.resize(cw::kShortMax);
      if (fromValue) fromValue->resize(cw::kShortMax);
    }
    return std::min(p + inserted.size(), text.size());
  }
};

// ReplaceToken on a line of at most 255 characters (the formatter's working copy).
bool ReplaceTokenIn(std::string_view token, std::string_view value, WorkLine line, std::size_t& from) {
  std::string& text = line.text;
  const std::size_t p = FindToken(token, text, from);
  if (p == std::string::npos) return false;
  line.Erase(p, token.size());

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
      line.Erase(p, q - p);
      std::uint8_t mode = cw::kFillAfter;
      // Only the three capital letters justify; ":r" stays in the line as text.
      if (p + 1 < text.size() && text[p] == ':') {
        const char letter = text[p + 1];
        if (letter == 'R' || letter == 'L' || letter == 'C') {
          mode = letter == 'R' ? cw::kFillAfter : letter == 'L' ? cw::kFillBefore : cw::kCentre;
          line.Erase(p, 2);
        }
      }
      from = line.Insert(p, cw::PadText(value, " ", width, mode), true);
      return true;
    }
  }
  from = line.Insert(p, value, true);
  return true;
}

std::uint8_t ReplaceAllTokensIn(std::string_view token, std::string_view value, WorkLine line) {
  // The caller only asks whether anything was replaced; the count cannot pass 255
  // since every replacement moves the search forward in a line of at most 255.
  std::uint8_t count = 0;
  std::size_t from = 0;
  while (ReplaceTokenIn(token, value, line, from)) {
    if (count < 255) ++count;
  }
  return count;
}

// MECCA reads "[" as the start of a token and "[[" as one "[" shown. A description such
// as "Communications [modems]" would be an undefined symbol, and one beginning "[cls]"
// would clear the caller's screen: every "[" that came from a value is written twice.
// This is done on the finished line, so the widths and the cut at 255 count the
// characters as the caller sees them and no cut can part the two brackets.
void DoubleValueBrackets(std::string& text, const std::string& fromValue) {
  std::size_t extra = 0;
  for (std::size_t i = 0; i < text.size(); ++i) extra += (text[i] == '[' && fromValue[i]) ? 1 : 0;
  if (extra == 0) return;
  std::string doubled;
  doubled.reserve(text.size() + extra);
  for (std::size_t i = 0; i < text.size(); ++i) {
    doubled += text[i];
    if (text[i] == '[' && fromValue[i]) doubled += '[';
  }
  text.swap(doubled);
}

}  // namespace

bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line, std::size_t& from) {
  std::string text = line.str();
  if (!ReplaceTokenIn(token, value, WorkLine{text, nullptr}, from)) return false;
  line = std::string_view(text);
  return true;
}

bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line) {
  std::size_t from = 0;
  return ReplaceToken(token, value, line, from);
}

std::uint8_t ReplaceAllTokens(std::string_view token, std::string_view value, cw::ShortString& line) {
  std::string text = line.str();
  const std::uint8_t count = ReplaceAllTokensIn(token, value, WorkLine{text, nullptr});
  line = std::string_view(text);
  return count;
}

std::string FormatAreaLine(std::string_view lineFormat, const AreaEntry& entry, const ConverterOptions& options) {
  std::string line;
  FormatAreaLineInto(line, lineFormat, entry, options);
  return line;
}

void FormatAreaLineInto(std::string& line, std::string_view lineFormat, const AreaEntry& entry,
                        const ConverterOptions& options) {
  // The guards are joined whole and cut once: cutting a concatenation at 255 at every
  // step or only at its end gives the same first 255 characters.
  std::string& text = line;
  text.clear();
  text.reserve(2 * cw::kShortMax + 16);
  if (options.withAccess) {
    if (options.acsDialect) {
      // The "/" is written even with no keys: "ACS Normal" guards as [ACS Normal/].
      text.append("[ACS ").append(entry.accessLevel).append("/").append(entry.accessKeys).append("]");
    } else {
      // Keys guard first, then the level guard: [ifkey]1 [GE Normal]...
      if (!entry.accessKeys.empty()) text.append("[ifkey]").append(entry.accessKeys).append(" ");
      if (!entry.accessLevel.empty()) text.append("[GE ").append(entry.accessLevel).append("]");
    }
  }
  text.append(lineFormat);
  if (text.size() > cw::kShortMax) text.resize(cw::kShortMax);
  // Nothing of the guards or the format is a value.
  std::string marks(text.size(), '\0');
  const WorkLine work{text, &marks};
  // A format without %N is written as it stands, and one without %D gets only its %N:
  // each step runs only when the one before it replaced something.
  if (ReplaceAllTokensIn("%N", entry.tag, work) != 0 && ReplaceAllTokensIn("%D", entry.description, work) != 0) {
    if (!entry.accessLevel.empty()) ReplaceAllTokensIn("%A", entry.accessLevel, work);
    if (!entry.accessKeys.empty()) ReplaceAllTokensIn("%K", entry.accessKeys, work);
  }
  DoubleValueBrackets(text, marks);
}

}  // namespace quillon
