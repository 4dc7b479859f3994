/*
 * Measures, copies, joins, compares, searches and upper-cases zero-terminated texts in buffers the
 * caller supplies, and makes heap copies of them. Copying and comparing read a null source as the
 * empty text through one helper, while the four comparisons share one loop that differs only in
 * limit and folding. Buffer sizes are not passed in, so the caller must provide room for the
 * result and its terminator.
 */
#include "support/sz_string.h"

#include <cstring>

namespace cw {
namespace {

const char* OrEmpty(const char* p) { return p ? p : ""; }

// The result lies between -255 and 255, so the narrowing loses nothing.
std::int16_t Difference(unsigned char a, unsigned char b) {
  return static_cast<std::int16_t>(static_cast<int>(a) - static_cast<int>(b));
}

// The shared loop of the four comparisons: up to and including B's terminator, or
// `maxLen` characters, whichever comes first.
std::int16_t CompareLoop(const char* a, const char* b, std::size_t maxLen, bool noCase) {
  // Unsigned bytes make 128 to 255 sort above ASCII even where char is signed.
  const auto* pa = reinterpret_cast<const unsigned char*>(OrEmpty(a));
  const auto* pb = reinterpret_cast<const unsigned char*>(OrEmpty(b));
  // The index moves on only while the bytes match, so neither text is read past its terminator: a
  // shorter one differs there and returns.
  for (std::size_t i = 0; i < maxLen; ++i) {
    unsigned char ca = pa[i], cb = pb[i];
    if (ca != cb) {
      // Folding is needed only for a differing pair, as equal bytes stay equal. 'a' against 'B'
      // becomes 65 - 66 = -1.
      if (!noCase) return Difference(ca, cb);
      ca = static_cast<unsigned char>(UpCase(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(UpCase(static_cast<char>(cb)));
      if (ca != cb) return Difference(ca, cb);
    }
    if (cb == 0) return 0;
  }
  return 0;
}

}  // namespace

// The 16-bit result is exact up to 65535 characters; the other routines here use strlen directly.
std::uint16_t SzLength(const char* text) {
  return text ? static_cast<std::uint16_t>(std::strlen(text)) : 0;
}

char* SzEnd(char* text) { return text ? text + std::strlen(text) : nullptr; }

void* MoveBytes(void* dest, const void* src, std::uint16_t count) {
  if (count) std::memmove(dest, src, count);
  return dest;
}

char* SzCopy(char* dest, const char* src) {
  if (!dest) return nullptr;
  // The + 1 carries the terminator along.
  std::memmove(dest, OrEmpty(src), std::strlen(OrEmpty(src)) + 1);
  return dest;
}

char* SzCopyToEnd(char* dest, const char* src) {
  if (!dest) return nullptr;
  SzCopy(dest, src);
  return dest + std::strlen(dest);
}

char* SzCopyMax(char* dest, const char* src, std::uint16_t maxLen) {
  if (!dest) return nullptr;
  const char* s = OrEmpty(src);
  // Stops at the limit before looking at the next character, so at most maxLen bytes of the source
  // are read. "abcdef" with limit 3 gives n = 3 and the terminator in dest[3].
  std::size_t n = 0;
  while (n < maxLen && s[n]) ++n;
  std::memmove(dest, s, n);
  dest[n] = 0;
  return dest;
}

// A full short string needs 256 bytes at `dest`.
char* ShortToSz(char* dest, const ShortString& s) {
  if (!dest) return nullptr;
  std::memcpy(dest, s.c_str(), s.size() + 1);
  return dest;
}

char* SzAppend(char* dest, const char* src) {
  if (!dest) return nullptr;
  SzCopy(dest + std::strlen(dest), src);
  return dest;
}

std::int16_t SzCompare(const char* a, const char* b) { return CompareLoop(a, b, SIZE_MAX, false); }
std::int16_t SzCompareNoCase(const char* a, const char* b) { return CompareLoop(a, b, SIZE_MAX, true); }
std::int16_t SzCompareMax(const char* a, const char* b, std::uint16_t maxLen) {
  return CompareLoop(a, b, maxLen, false);
}
std::int16_t SzCompareMaxNoCase(const char* a, const char* b, std::uint16_t maxLen) {
  return CompareLoop(a, b, maxLen, true);
}

// strchr counts the terminator as part of the text, which is why searching for 0 gives its
// position.
const char* SzFindChar(const char* text, char ch) {
  if (!text) return nullptr;
  return std::strchr(text, ch);
}

const char* SzFindLastChar(const char* text, char ch) {
  if (!text) return nullptr;
  return std::strrchr(text, ch);
}

char* SzUpper(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p) *p = UpCase(*p);
  return text;
}

ShortString SzToShort(const char* text) { return ShortString(OrEmpty(text)); }

char* SzNewCopy(const char* text) {
  if (!text || !*text) return nullptr;
  const std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];  // the heap error handler makes a failure error 203
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Takes blocks from both SzNewCopy and ShortToNewSz, which allocate with new[].
void SzDisposeCopy(char* copy) { delete[] copy; }

char* ShortToNewSz(const ShortString& s) {
  char* copy = new char[s.size() + 1];
  std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// The new character replaces the old terminator, so the buffer needs two bytes beyond the current
// length.
void SzAppendChar(char* text, char ch) {
  std::size_t n = std::strlen(text);
  text[n] = ch;
  text[n + 1] = 0;
}

void SzInsertFront(const char* prefix, char* text) {
  std::size_t p = std::strlen(prefix), t = std::strlen(text);
  // The old text and its terminator must move up first, or the prefix would overwrite its start.
  // The prefix is then copied without its own terminator.
  std::memmove(text + p, text, t + 1);
  std::memmove(text, prefix, p);
}

std::int32_t MaxLong(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

}  // namespace cw
