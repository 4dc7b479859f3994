// Reading a Maximus area control file of either dialect, area by area.
//
// The reader looks at the first word of each line only, knows a handful of keywords and
// passes over everything else (other statements, comments, indentation), so both the
// 2.xx dialect ("Area" ... "End Area") and the 3.xx dialect ("FileArea"/"MsgArea" ...
// "End FileArea") are read by the same few rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/options.h"
#include "support/short_string.h"
#include "support/text_file.h"

namespace quillon {

/// Where the reader's lines come from: the control file, or bytes in memory.
class LineSource {
 public:
  virtual ~LineSource() = default;
  /// True at the end of the input (physical end or a Ctrl-Z).
  virtual bool AtEnd() = 0;
  /// The next line into `line`, cut at 255 characters (the rest of a longer line is
  /// skipped); empty past the end. The caller's buffer is reused from line to line.
  virtual void ReadLine(std::string& line) = 0;
  /// The next line as a short string.
  cw::ShortString ReadLine() { return cw::ShortString(NextLine()); }
  /// The next line in the source's own buffer, valid until the next read.
  std::string_view NextLine() {
    ReadLine(buffer_);
    return buffer_;
  }

 private:
  std::string buffer_;  // reused from line to line: reading allocates once, not per line
};

/// The lines of an open text file. Reads are checked: a read error stops the program
/// with its run-time error (100) instead of passing for the end of the file.
class FileLines final : public LineSource {
 public:
  explicit FileLines(cw::TextFile& file) : file_(file) {}
  bool AtEnd() override { return file_.AtEnd(cw::Io::kChecked); }
  void ReadLine(std::string& line) override {
    file_.ReadLine(line, cw::kShortMax, cw::LineEnds::kText, cw::Io::kChecked);
  }
  using LineSource::ReadLine;

 private:
  cw::TextFile& file_;
};

/// The lines of a text held in memory, split by the text-file layer's rules: CR, CR LF
/// and a lone LF end a line, a Ctrl-Z ends the text, lines are cut at 255.
class MemoryLines final : public LineSource {
 public:
  explicit MemoryLines(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() override;
  void ReadLine(std::string& line) override;
  using LineSource::ReadLine;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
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

/// An area header as read.
struct AreaHeader {
  cw::ShortString tag;
  AreaKind kind = AreaKind::kNone;
};

/// Reads lines up to and including the next area header ("AREA", "FILEAREA" or
/// "MSGAREA" as the whole first word); kind none and an empty tag at the end.
///   'FileArea Games ; old' => tag 'Games ; old', kind FILEAREA
AreaHeader ReadAreaHeader(LineSource& lines);

/// An area body as read.
struct AreaBody {
  bool accessSeen = false;
  cw::ShortString accessLevel;
  cw::ShortString accessKeys;
  cw::ShortString description;
};

/// Reads an area's lines up to its "END" line (or the end of the input), taking the
/// access and description lines of `kind` (2.xx file or message keywords by
/// `options.messageAreas`). Sets `options.acsDialect` for a 3.xx area.
///   'ACS Normal/1' => level 'Normal', keys '1';  'ACS a/b/c' => 'a', 'b/c';  'ACS' => '', ''
AreaBody ReadAreaBody(LineSource& lines, AreaKind kind, ConverterOptions& options);

/// True when an area of `kind` is listed in this run: every 2.xx area, 3.xx file areas
/// without /MSG, 3.xx message areas with it.
bool IsWantedKind(AreaKind kind, const ConverterOptions& options);

}  // namespace quillon
