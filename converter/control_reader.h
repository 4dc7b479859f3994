// Reading a Maximus area control file of either dialect, area by area.
//
// The reader looks at the first word of each line only, knows a handful of keywords and
// passes over everything else (other statements, comments, indentation), so both the
// 2.xx dialect ("Area" ... "End Area") and the 3.xx dialect ("FileArea"/"MsgArea" ...
// "End FileArea") are read by the same few rules.
//
// The whole control file is held in memory while it is read (the run reads it to its
// end before it writes anything), so lines and the texts taken from them are views into
// those bytes, valid as long as the bytes are.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>

#include "converter/options.h"
#include "support/short_string.h"

namespace quillon {

/// The lines of a control file held in memory: CR, CR LF and a lone LF end a line, a
/// Ctrl-Z ends the text, and a line is cut at 255 characters (the rest of it skipped).
/// The plain reading of those rules, one byte at a time; `StreamLines` is the fast one.
/// The views it gives stay valid as long as the bytes.
class MemoryLines {
 public:
  explicit MemoryLines(std::string_view bytes) : bytes_(bytes) {}
  /// True at the end of the text (its physical end or a Ctrl-Z).
  bool AtEnd() const;
  /// The next line, cut at 255; empty past the end.
  std::string_view NextLine();
  /// Nothing to forget: the views point into the caller's bytes.
  void Forget() {}

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

/// The same lines as `MemoryLines` gives for a file's bytes, read from the open file a
/// block at a time: the file is never held whole, and the blocks are used again, so
/// a control file of any size is read in the same few pages of memory.
///
/// Line ends are found sixteen bytes at a time (one comparison with CR and one with LF
/// for all sixteen), where two memchr calls per line (one for CR, one for LF) cost more
/// on lines as short as a control file's. A Ctrl-Z ends the text: nothing behind it is
/// read. A read error stops the program with its run-time error.
///
/// The views given stay valid until `Forget`, also when the reading has gone on into
/// another block: a block is used again only after it.
class StreamLines {
 public:
  /// Reads from descriptor `fd` in blocks of `blockSize` bytes (at least 512).
  explicit StreamLines(int fd, std::size_t blockSize = 64 * 1024);
  bool AtEnd() { return (pos_ < filled_ && !pendingCr_) ? false : AtEndAfterReading(); }
  std::string_view NextLine() {
    // Mostly the whole line and its end are in the block already.
    if (pos_ < filled_ && !pendingCr_) {
      const std::size_t end = LineEnd(pos_);
      if (end < filled_) {
        const std::string_view line(block_.data.get() + pos_, std::min(end - pos_, cw::kShortMax));
        pos_ = end + 1;
        if (block_.data[end] == '\r') TakeLfAfterCr();
        return line;
      }
    }
    return NextLineAfterReading();
  }
  /// The views given so far are no longer used: their blocks may be used again.
  void Forget();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };
  // Reads more behind `filled_` (a new block first when this one is full, taking the
  // unfinished line from `keep` with it); false at the end of the text.
  bool Fill(std::size_t& keep);
  // Takes the LF of a CR LF whose CR ended the bytes read so far.
  void TakePendingLf();
  // After a CR at pos_ - 1: a LF right after it belongs to the same line end; when the
  // CR ended the bytes read so far, it is taken with the next read.
  void TakeLfAfterCr() {
    if (pos_ < filled_) {
      if (block_.data[pos_] == '\n') ++pos_;
    } else {
      pendingCr_ = !ended_;
    }
  }
  bool AtEndAfterReading();
  std::string_view NextLineAfterReading();
  // The first CR or LF in [from, filled_), or `filled_`.
  std::size_t LineEnd(std::size_t from) const {
    const char* p = block_.data.get() + from;
    const char* const end = block_.data.get() + filled_;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      if (hits != 0) return static_cast<std::size_t>(p - block_.data.get() + __builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return static_cast<std::size_t>(p - block_.data.get());
  }

  int fd_;
  std::size_t blockSize_;
  Block block_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;      // the file's end or a Ctrl-Z has been read
  bool pendingCr_ = false;  // the last line ended with a CR that ended the bytes read
  std::vector<Block> seen_;   // blocks left while views into them may be in use
  std::vector<Block> spare_;  // blocks to use again
};

/// The kinds of area header.
enum class AreaKind { kNone, kArea, kFileArea, kMsgArea };

/// A line's first word (upper-cased) and the rest of the line.
struct KeywordLine {
  cw::ShortString keyword;
  cw::ShortString rest;
};

/// A line's first word (as written) and the rest, as views into the line.
struct KeywordView {
  std::string_view keyword;
  std::string_view rest;
};

/// Splits a line at its first word without copying: '  Desc  x y ' => 'Desc', 'x y'.
KeywordView SplitKeywordView(std::string_view line);

/// Splits a line at its first word; blanks are space and tab.
///   '\tDesc   Games  and such  ' => 'DESC', 'Games  and such'
///   '   ' => '', ''
KeywordLine SplitKeyword(std::string_view line);

/// True when `word` upper-cased (ASCII a-z only) equals the upper-case `keyword`.
bool IsKeyword(std::string_view word, std::string_view keyword);

// The readers below find the first word of a line in place, without splitting it, and
// look at a line further only when its first word can be a keyword. The keywords are
// all capital ASCII letters, so clearing bit 5 of a byte folds it to the keyword's
// letter exactly when it is that letter in either case.

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// Where the first word of `line` begins (the line's size for a blank line).
inline std::size_t FirstWordAt(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

/// True when the word at `at` begins with the capital-letter `keyword`, letter case
/// ignored: the body keywords are matched as beginnings, so ACSX, DESCRIPTION and
/// FILEINFOS count too.
inline bool WordBeginsWith(std::string_view line, std::size_t at, std::string_view keyword) {
  if (line.size() - at < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if ((static_cast<unsigned char>(line[at + i]) & 0xDF) != static_cast<unsigned char>(keyword[i])) return false;
  }
  return true;
}

/// True when the word at `at` is the capital-letter `keyword` as a whole.
inline bool WordIs(std::string_view line, std::size_t at, std::string_view keyword) {
  const std::size_t end = at + keyword.size();
  return WordBeginsWith(line, at, keyword) && (end == line.size() || IsBlank(line[end]));
}

/// The rest of `line` after the word that goes on at `inWord` (a position inside it, or
/// just behind it): the blanks after the word skipped and the trailing blanks removed
/// ('Desc  x y ' at 0 => 'x y').
inline std::string_view RestAfterWord(std::string_view line, std::size_t inWord) {
  std::size_t i = inWord;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::size_t end = line.size();
  while (end > i && IsBlank(line[end - 1])) --end;
  return line.substr(i, end - i);
}

/// An area header as read: its tag is a view into the line it came from.
struct AreaHeader {
  std::string_view tag;
  AreaKind kind = AreaKind::kNone;
};

/// Reads lines up to and including the next area header ("AREA", "FILEAREA" or
/// "MSGAREA" as the whole first word); kind none and an empty tag at the end.
///   'FileArea Games ; old' => tag 'Games ; old', kind FILEAREA
template <class Lines>
AreaHeader ReadAreaHeader(Lines& lines) {
  AreaHeader header;
  do {
    const std::string_view line = lines.NextLine();
    const std::size_t at = FirstWordAt(line);
    if (at == line.size()) continue;
    // The whole first word must match: AREAS or FILEAREA2 open no area.
    std::string_view keyword;
    switch (static_cast<unsigned char>(line[at]) & 0xDF) {
      case 'A':
        keyword = "AREA";
        header.kind = AreaKind::kArea;
        break;
      case 'F':
        keyword = "FILEAREA";
        header.kind = AreaKind::kFileArea;
        break;
      case 'M':
        keyword = "MSGAREA";
        header.kind = AreaKind::kMsgArea;
        break;
      default:
        continue;
    }
    if (!WordIs(line, at, keyword)) {
      header.kind = AreaKind::kNone;
    } else {
      header.tag = RestAfterWord(line, at + keyword.size());
    }
  } while (header.kind == AreaKind::kNone && !lines.AtEnd());
  return header;
}

/// An area body as read: its texts are views into the lines they came from.
struct AreaBody {
  bool accessSeen = false;
  std::string_view accessLevel;
  std::string_view accessKeys;
  std::string_view description;
};

/// The access and description keywords of an area of `kind`: the 3.xx ACS and DESC, or
/// the 2.xx file or message side's by /MSG (one 2.xx block carries both sides).
struct BodyKeywords {
  std::string_view access;
  std::string_view description;
};
BodyKeywords BodyKeywordsOf(AreaKind kind, const ConverterOptions& options);

/// Reads an area's lines up to its "END" line (or the end of the input), taking the
/// access and description lines of `kind` (2.xx file or message keywords by
/// `options.messageAreas`). Sets `options.acsDialect` for a 3.xx area.
///   'ACS Normal/1' => level 'Normal', keys '1';  'ACS a/b/c' => 'a', 'b/c';  'ACS' => '', ''
template <class Lines>
AreaBody ReadAreaBody(Lines& lines, AreaKind kind, ConverterOptions& options) {
  const BodyKeywords keywords = BodyKeywordsOf(kind, options);
  if (kind != AreaKind::kArea) options.acsDialect = true;
  // Most lines of a body (Download, FileList, Type, comments) are passed over on their
  // first letter alone.
  const unsigned char accessLetter = static_cast<unsigned char>(keywords.access[0]);
  const unsigned char descriptionLetter = static_cast<unsigned char>(keywords.description[0]);
  AreaBody body;
  for (;;) {
    const std::string_view line = lines.NextLine();
    const std::size_t at = FirstWordAt(line);
    const unsigned char letter = at < line.size() ? static_cast<unsigned char>(line[at]) & 0xDF : 0;
    if (letter == accessLetter && WordBeginsWith(line, at, keywords.access)) {
      const std::string_view rest = RestAfterWord(line, at + keywords.access.size());
      const std::size_t slash = rest.find('/');
      body.accessLevel = rest.substr(0, slash);
      body.accessKeys = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      body.accessSeen = true;
    } else if (letter == descriptionLetter && WordBeginsWith(line, at, keywords.description)) {
      body.description = RestAfterWord(line, at + keywords.description.size());
    } else if (letter == 'E' && WordIs(line, at, "END")) {
      break;  // the END line ends the body and is no access or description line
    }
    if (lines.AtEnd()) break;
  }
  return body;
}

/// True when an area of `kind` is listed in this run: every 2.xx area, 3.xx file areas
/// without /MSG, 3.xx message areas with it.
bool IsWantedKind(AreaKind kind, const ConverterOptions& options);

}  // namespace quillon
