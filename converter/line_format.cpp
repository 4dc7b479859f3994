#include "converter/line_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

std::string FormatAreaLine(std::string_view lineFormat, const AreaView& entry, const ConverterOptions& options) {
  std::string line;
  FormatAreaLineInto(line, lineFormat, entry, options);
  return line;
}

void FormatAreaLineInto(std::string& line, std::string_view lineFormat, const AreaView& entry,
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


// ---------------------------------------------------------------------------------------
// The compiled format.

namespace {

bool HasPercent(std::string_view text) { return text.find('%') != std::string_view::npos; }

// Appends `value` with every "[" written twice.
void AppendDoubled(std::string& out, std::string_view value) {
  std::size_t bracket = value.find('[');
  while (bracket != std::string_view::npos) {
    out.append(value.substr(0, bracket + 1)).push_back('[');
    value.remove_prefix(bracket + 1);
    bracket = value.find('[');
  }
  out.append(value);
}

// How PadText sets a value of `length` characters to `width`: the characters of the
// value kept, and the spaces before and after it.
struct Padding {
  std::size_t kept;
  std::size_t before;
  std::size_t after;
};

Padding PaddingOf(std::size_t length, int width, std::uint8_t mode) {
  const std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(std::abs(width)), cw::kShortMax);
  if (length >= w) return {width > 0 ? w : length, 0, 0};
  const std::size_t n = w - length;
  if (mode == cw::kCentre) return {length, n / 2 + 1, n - (n / 2 + 1)};
  return mode == cw::kFillBefore ? Padding{length, n, 0} : Padding{length, 0, n};
}

}  // namespace

CompiledFormat::CompiledFormat(std::string_view lineFormat, const ConverterOptions& options)
    : format_(lineFormat), withAccess_(options.withAccess), acsDialect_(options.acsDialect) {
  rules_.withAccess = withAccess_;
  rules_.acsDialect = acsDialect_;
  // A format longer than a line is never followed piece by piece (its cut is the rules').
  if (format_.size() > cw::kShortMax) {
    byRules_ = true;
    return;
  }
  Compile();
}

// The steps of FormatAreaLine run over the format alone: each token pass turns the
// tokens it finds in the literal pieces into slots, reading their widths from the text
// after them. That text is the format's own, unless it runs into a slot of an earlier
// pass, whose value then decides the width: such a format is left to the rules.
void CompiledFormat::Compile() {
  struct Pass {
    std::string_view token;
    PieceKind kind;
  };
  constexpr Pass kPasses[] = {{"%N", PieceKind::kTag},
                              {"%D", PieceKind::kDescription},
                              {"%A", PieceKind::kLevel},
                              {"%K", PieceKind::kKeys}};
  pieces_.assign(1, Piece{PieceKind::kLiteral, false, 0, 0, 0, static_cast<std::uint16_t>(format_.size())});
  std::size_t slotsOfPass = 0;
  for (std::size_t pass = 0; pass < std::size(kPasses); ++pass) {
    // A format without %N is written as it stands, and one without %D gets only its
    // %N; %A and %K follow %D.
    if (pass == 1 || pass == 2) {
      if (slotsOfPass == 0) break;
    }
    if (pass != 3) slotsOfPass = 0;
    std::vector<Piece> next;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Piece piece = pieces_[i];
      if (piece.kind != PieceKind::kLiteral) {
        next.push_back(piece);
        continue;
      }
      // A literal is followed by a slot or by the end of the line.
      const bool slotFollows = i + 1 < pieces_.size();
      const std::string_view text = std::string_view(format_).substr(piece.offset, piece.length);
      auto literal = [&](std::size_t from, std::size_t to) {
        if (to > from) {
          next.push_back(Piece{PieceKind::kLiteral, false, 0, 0, static_cast<std::uint16_t>(piece.offset + from),
                               static_cast<std::uint16_t>(to - from)});
        }
      };
      std::size_t from = 0;
      for (std::size_t p; (p = FindToken(kPasses[pass].token, text, from)) != std::string::npos;) {
        literal(from, p);
        Piece slot{kPasses[pass].kind, false, 0, 0, static_cast<std::uint16_t>(piece.offset + p), 0};
        const std::size_t after = p + 2;
        std::size_t consumed = after;
        // The width and justification read at most: a colon, a run of width
        // characters, a colon and one letter. Reading past the literal's end would
        // read the value of the slot behind it.
        bool readsValue = after == text.size() && slotFollows;
        if (after < text.size() && text[after] == ':') {
          std::size_t q = after + 1;
          while (q < text.size() && IsWidthChar(text[q])) ++q;
          int width = 0;
          if (q == text.size() && slotFollows) {
            readsValue = true;
          } else if (ReadWidth(text.substr(after + 1, std::min(q - after - 1, kWidthTextMax)), width)) {
            slot.padded = true;
            slot.width = width;
            slot.mode = cw::kFillAfter;
            consumed = q;
            if (q == text.size() || (text[q] == ':' && q + 1 == text.size())) {
              readsValue = slotFollows;
            } else if (text[q] == ':') {
              const char letter = text[q + 1];
              if (letter == 'R' || letter == 'L' || letter == 'C') {
                slot.mode = letter == 'R' ? cw::kFillAfter : letter == 'L' ? cw::kFillBefore : cw::kCentre;
                consumed = q + 2;
              }
            }
          }
        }
        if (readsValue) {
          byRules_ = true;
          return;
        }
        slot.length = static_cast<std::uint16_t>(consumed - p);
        next.push_back(slot);
        ++slotsOfPass;
        from = consumed;
      }
      literal(from, text.size());
    }
    pieces_ = std::move(next);
  }
  // A "%" just before a slot makes a token with the value's first letter, or with the
  // text after an empty value.
  for (std::size_t i = 0; i + 1 < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    if (piece.kind == PieceKind::kLiteral && format_[piece.offset + piece.length - 1] == '%') byRules_ = true;
  }
}

// Writes the line of `entry` through `sink`: Text(piece) for the guards, the literal
// pieces and the tokens left as written, Value(text) for an inserted value, Spaces(n)
// for its padding.
template <class Sink>
void CompiledFormat::WriteLine(Sink& sink, const AreaView& entry) const {
  if (withAccess_) {
    if (acsDialect_) {
      // The "/" is written even with no keys: "ACS Normal" guards as [ACS Normal/].
      sink.Text("[ACS ");
      sink.Text(entry.accessLevel);
      sink.Text("/");
      sink.Text(entry.accessKeys);
      sink.Text("]");
    } else {
      // Keys guard first, then the level guard: [ifkey]1 [GE Normal]...
      if (!entry.accessKeys.empty()) {
        sink.Text("[ifkey]");
        sink.Text(entry.accessKeys);
        sink.Text(" ");
      }
      if (!entry.accessLevel.empty()) {
        sink.Text("[GE ");
        sink.Text(entry.accessLevel);
        sink.Text("]");
      }
    }
  }
  const std::string_view values[] = {{}, entry.tag, entry.description, entry.accessLevel, entry.accessKeys};
  for (const Piece& piece : pieces_) {
    const std::string_view value = values[static_cast<int>(piece.kind)];
    if (IsWrittenAsItIs(piece, value)) {
      sink.Text(std::string_view(format_).substr(piece.offset, piece.length));
    } else if (!piece.padded) {
      sink.Value(value);
    } else {
      const Padding padding = PaddingOf(value.size(), piece.width, piece.mode);
      sink.Spaces(padding.before);
      sink.Value(value.substr(0, padding.kept));
      sink.Spaces(padding.after);
    }
  }
}

namespace {

// Counts what a line would hold: its length as written, and the most any step of the
// rules' way can reach (the guards and the whole format, with every value inserted).
struct MeasureSink {
  std::size_t length = 0;
  void Text(std::string_view text) { length += text.size(); }
  void Value(std::string_view text) { length += text.size(); }
  void Spaces(std::size_t n) { length += n; }
};

// Writes into room already made: no "[" in the values, so the measured length is the
// line's.
struct RawSink {
  char* p;
  void Text(std::string_view text) {
    if (text.empty()) return;  // an empty view may point at nothing
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  void Value(std::string_view text) { Text(text); }
  void Spaces(std::size_t n) {
    std::memset(p, ' ', n);
    p += n;
  }
};

// Appends, writing the values' brackets twice.
struct DoublingSink {
  std::string& out;
  void Text(std::string_view text) { out.append(text); }
  void Value(std::string_view text) { AppendDoubled(out, text); }
  void Spaces(std::size_t n) { out.append(n, ' '); }
};

bool AnyPercent(const AreaView& entry) {
  return HasPercent(entry.tag) || HasPercent(entry.description) || HasPercent(entry.accessLevel) ||
         HasPercent(entry.accessKeys);
}

}  // namespace

bool CompiledFormat::IsWrittenAsItIs(const Piece& piece, std::string_view value) {
  // A literal, or a token left as written: %A and %K stay when the area has no level
  // or keys.
  return piece.kind == PieceKind::kLiteral ||
         (value.empty() && (piece.kind == PieceKind::kLevel || piece.kind == PieceKind::kKeys));
}

void CompiledFormat::AppendLine(std::string& out, const AreaView& entry) const {
  if (!byRules_ && !(entry.mayHoldPercent && AnyPercent(entry))) {
    MeasureSink measure;
    WriteLine(measure, entry);
    // The tokens left as written count in both the line and the format; every other
    // piece of the format stands in the line as itself or is taken away.
    std::size_t asWritten = 0;
    const std::string_view values[] = {{}, entry.tag, entry.description, entry.accessLevel, entry.accessKeys};
    for (const Piece& piece : pieces_) {
      if (IsWrittenAsItIs(piece, values[static_cast<int>(piece.kind)])) asWritten += piece.length;
    }
    // Every length the line passes through on the rules' way stays within the guards,
    // the whole format and all inserted values; within 255, nothing is ever cut.
    if (measure.length - asWritten + format_.size() <= cw::kShortMax) {
      const bool brackets = entry.mayHoldBracket && (entry.tag.find('[') != std::string_view::npos ||
                                                     entry.description.find('[') != std::string_view::npos ||
                                                     entry.accessLevel.find('[') != std::string_view::npos ||
                                                     entry.accessKeys.find('[') != std::string_view::npos);
      if (brackets) {
        DoublingSink sink{out};
        WriteLine(sink, entry);
      } else {
        const std::size_t at = out.size();
        out.resize(at + measure.length);
        RawSink sink{out.data() + at};
        WriteLine(sink, entry);
      }
      return;
    }
  }
  std::string line;
  FormatAreaLineInto(line, format_, entry, rules_);
  out.append(line);
}

}  // namespace quillon
