// Short strings: texts of at most 255 single-byte characters.
//
// Every text the programs print, write or ask for is held in one of these. Assigning
// or appending beyond the maximum cuts the text, exactly as the length-prefixed strings
// of the DOS/OS2 originals of these programs did; output formats depend on those cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cw {

inline constexpr std::size_t kShortMax = 255;

/// A text of at most `kShortMax` bytes; longer assignments and concatenations are cut.
class ShortString {
 public:
  ShortString() = default;
  ShortString(std::string_view text) : text_(text.substr(0, kShortMax)) {}  // NOLINT
  ShortString(const char* text) : ShortString(std::string_view(text ? text : "")) {}  // NOLINT
  ShortString(const std::string& text) : ShortString(std::string_view(text)) {}  // NOLINT

  ShortString& operator=(std::string_view text) {
    text_.assign(text.substr(0, kShortMax));
    return *this;
  }
  ShortString& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
  ShortString& operator=(const std::string& text) { return *this = std::string_view(text); }
  ShortString& operator+=(std::string_view more) {
    text_.append(more.substr(0, kShortMax - text_.size()));
    return *this;
  }
  ShortString& operator+=(char c) {
    if (text_.size() < kShortMax) text_.push_back(c);
    return *this;
  }

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  char back() const { return text_.back(); }
  operator std::string_view() const { return text_; }  // NOLINT

  /// Cuts the text to at most `n` characters (no effect when it is shorter).
  void Cut(std::size_t n) {
    if (text_.size() > n) text_.resize(n);
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.text_ == b.text_; }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.text_ == std::string_view(b); }
  friend bool operator==(const ShortString& a, const std::string& b) { return a.text_ == b; }

 private:
  std::string text_;
};

inline ShortString operator+(const ShortString& a, std::string_view b) {
  ShortString r = a;
  r += b;
  return r;
}
inline ShortString operator+(std::string_view a, const ShortString& b) {
  ShortString r(a);
  r += b;
  return r;
}
inline ShortString operator+(const ShortString& a, const ShortString& b) {
  ShortString r = a;
  r += std::string_view(b);
  return r;
}
// Exact overloads for literals and std::string, so that mixed concatenations do not
// have to choose between two equally good conversions.
inline ShortString operator+(const ShortString& a, const char* b) { return a + std::string_view(b ? b : ""); }
inline ShortString operator+(const char* a, const ShortString& b) { return std::string_view(a ? a : "") + b; }
inline ShortString operator+(const ShortString& a, const std::string& b) { return a + std::string_view(b); }
inline ShortString operator+(const std::string& a, const ShortString& b) { return std::string_view(a) + b; }
inline ShortString operator+(const ShortString& a, char c) {
  ShortString r = a;
  r += c;
  return r;
}

/// Justification modes of `PadText`: fill after (text left), before (text right), both.
inline constexpr std::uint8_t kFillAfter = 1;
inline constexpr std::uint8_t kFillBefore = 2;
inline constexpr std::uint8_t kCentre = 3;

/// Pads or cuts `s` to |width| characters with copies of `fill`.
///   ('7', '0', 3, kFillBefore) => '007';  ('abcdef', ' ', 4, kFillAfter) => 'abcd'
///   ('abcdef', '0', -4, kFillBefore) => 'abcdef' (negative widths never cut)
///   ('ab', '*', 6, kCentre) => '***ab*'  (centring puts N div 2 + 1 fill characters first)
/// Widths above 255 in magnitude act as 255; an empty fill pads nothing.
ShortString PadText(std::string_view s, std::string_view fill, int width, std::uint8_t mode);

/// Strips characters of the set `chars` at the start (mode bit 2) and/or end (bit 1).
///   ('  a b  ', ' ', 3) => 'a b';  ('  a b  ', ' ', 1) => '  a b'
ShortString TrimChars(std::string_view s, std::string_view chars, std::uint8_t mode);
inline constexpr std::uint8_t kTrimEnd = 1;
inline constexpr std::uint8_t kTrimStart = 2;
inline constexpr std::uint8_t kTrimBoth = 3;

/// `s` repeated `count` times, keeping only whole copies within 255 characters.
///   ('abc', 100) => 85 copies;  ('ab', 200) => 127 copies
ShortString RepeatText(std::string_view s, std::uint8_t count);

/// `s` with ASCII a-z folded to A-Z; bytes 128 to 255 never change.
ShortString UpperText(std::string_view s);

/// ASCII-only upper-casing of one byte: the one rule of both programs (DOS names,
/// switches, keywords), so bytes 128 to 255 never change whatever the host's locale.
inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
/// `s` upper-cased byte by byte with UpCase, whole (not cut at 255).
std::string UpCased(std::string_view s);
/// Whether `a` and `b` are the same text under UpCase.  'd:' and 'D:' => true
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

/// Decimal text of a signed number, no padding.
std::string NumberText(long long n);

/// `text` right-aligned in a field of `width` characters; a longer text is kept whole.
std::string RightAligned(std::string_view text, std::size_t width);

}  // namespace cw
