// Zero-terminated string routines.
//
// Names, paths, long list lines and the command line travel as zero-terminated texts.
// A null pointer always reads as the empty text, and a null destination makes a routine
// do nothing and give null, so callers never need to test for null before calling.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace cw {

/// Characters before the terminating 0; null => 0.
std::uint16_t SzLength(const char* text);
/// Pointer to the terminating 0; null => null.
char* SzEnd(char* text);
/// Copies `count` bytes, handling overlap in either direction.
void* MoveBytes(void* dest, const void* src, std::uint16_t count);
/// `dest` := `src` (null src => empty); null dest => null.
char* SzCopy(char* dest, const char* src);
/// As `SzCopy`, giving the new terminator of `dest` so that copies can be chained.
char* SzCopyToEnd(char* dest, const char* src);
/// Copies at most `maxLen` characters and always terminates; `dest` holds maxLen + 1.
char* SzCopyMax(char* dest, const char* src, std::uint16_t maxLen);
/// Zero-terminated copy of a short string; null dest => null.
char* ShortToSz(char* dest, const ShortString& s);
/// Appends `src` behind `dest`'s last character; null dest => null.
char* SzAppend(char* dest, const char* src);
/// Byte-wise unsigned comparison: the difference of the first differing pair, 0 when equal.
///   ('b', 'a') => 1;  (null, '') => 0;  ('ab', 'abc') => negative
std::int16_t SzCompare(const char* a, const char* b);
/// As `SzCompare`, a differing pair compared again after ASCII folding.
///   ('tempdir', 'TEMPDIR') => 0;  ('[', 'a') => 91 - 65 = 26
std::int16_t SzCompareNoCase(const char* a, const char* b);
/// As `SzCompare` over at most `maxLen` characters; maxLen 0 => 0.
std::int16_t SzCompareMax(const char* a, const char* b, std::uint16_t maxLen);
/// As `SzCompareNoCase` over at most `maxLen` characters; maxLen 0 => 0.
std::int16_t SzCompareMaxNoCase(const char* a, const char* b, std::uint16_t maxLen);
/// First occurrence of `ch` (0 finds the terminator); null text => null.
const char* SzFindChar(const char* text, char ch);
/// Last occurrence of `ch` (0 finds the terminator); null text => null.
const char* SzFindLastChar(const char* text, char ch);
/// Folds a-z to A-Z in place; null => nothing.
char* SzUpper(char* text);
/// The characters of `text` as a short string (cut at 255); null => empty.
ShortString SzToShort(const char* text);
/// A heap copy of `text` in a block of its length + 1 bytes; null or '' => null (nothing
/// is allocated). Exhausted memory is run-time error 203.
char* SzNewCopy(const char* text);
/// Releases a heap copy; null => nothing.
void SzDisposeCopy(char* copy);
/// A heap copy of a short string that is never null: '' gives a block holding ''.
char* ShortToNewSz(const ShortString& s);
/// Appends one character and a new terminator; `text` must not be null.
void SzAppendChar(char* text, char ch);
/// In place, `text` becomes `prefix` + old `text`; its buffer must hold both.
void SzInsertFront(const char* prefix, char* text);

/// The larger of two numbers; `b` when they are equal.
std::int32_t MaxLong(std::int32_t a, std::int32_t b);

}  // namespace cw
