// Turning an area entry into its output line: the access guards and the line format's
// tokens %N (tag), %D (description), %A (access level) and %K (access keys), each with
// an optional width (":10", ":-10") and justification (":L", ":R", ":C").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/area_entries.h"
#include "converter/options.h"
#include "support/short_string.h"

namespace quillon {

/// The output line of one entry: the guards of `withAccess` in the form of
/// `acsDialect`, then the format with its tokens replaced, cut at 255 characters; then
/// every "[" that a value brought in is written twice, so that MECCA shows it instead of
/// reading a token (the line may then pass 255 bytes; it shows at most 255 characters).
///   ('%N:10:L|', MUF) => '       MUF|';  ('%N %D', /A, 3.xx, MUF Muffins Normal/1)
///   => '[ACS Normal/1]MUF Muffins';  ('[cyan]%D', desc '[cls]x') => '[cyan][[cls]x'
std::string FormatAreaLine(std::string_view lineFormat, const AreaView& entry, const ConverterOptions& options);

/// `FormatAreaLine` into the caller's buffer (reused from line to line).
void FormatAreaLineInto(std::string& line, std::string_view lineFormat, const AreaView& entry,
                        const ConverterOptions& options);

/// A line format compiled once for a run: its literal pieces and token slots, each slot
/// with its width and justification, for the run's form of guard. A line is then made by
/// appending the pieces and the padded values straight into the output.
///
/// It gives the line `FormatAreaLine` gives, for every format and entry. The rules reach
/// further than pieces can follow in a few cases, and those lines are made by the rules:
/// a value holding "%" (the later steps find tokens in it), a line that could pass 255
/// characters on the way (the cut), and formats whose width or token depends on a value
/// (a token directly after another that is replaced first, as in "%D%N:5"; a "%"
/// directly before a token, as in "%%N").
class CompiledFormat {
 public:
  /// Compiles `lineFormat` for `options.withAccess` and `options.acsDialect` (final once
  /// the control file has been read).
  CompiledFormat(std::string_view lineFormat, const ConverterOptions& options);

  /// Appends the line of `entry` (without its line end) to `out`.
  void AppendLine(std::string& out, const AreaView& entry) const;

  /// True when the format itself needs the rules for every line.
  bool ByRules() const { return byRules_; }

 private:
  enum class PieceKind : std::uint8_t { kLiteral, kTag, kDescription, kLevel, kKeys };
  struct Piece {
    PieceKind kind = PieceKind::kLiteral;
    bool padded = false;      // a width was read: the value is set to it
    std::uint8_t mode = 0;    // PadText's justification
    int width = 0;
    std::uint16_t offset = 0; // the piece's text in `format_`: a literal, or the token
    std::uint16_t length = 0; // with its width as written (kept for an empty level or keys)
  };
  void Compile();
  template <class Sink>
  void WriteLine(Sink& sink, const AreaView& entry) const;
  static bool IsWrittenAsItIs(const Piece& piece, std::string_view value);

  std::string format_;
  bool withAccess_;
  bool acsDialect_;
  bool byRules_ = false;
  std::vector<Piece> pieces_;
  ConverterOptions rules_;  // the guards' options, for the lines made by the rules
};

/// Replaces every occurrence of `token` (letter case ignored) in `line` and gives the
/// number replaced (the value is inserted as it is, brackets included). After each replacement the search goes on behind the inserted
/// value, so a value that holds its own token is not replaced again.
std::uint8_t ReplaceAllTokens(std::string_view token, std::string_view value, cw::ShortString& line);

/// Replaces the first occurrence of `token` at or after `from` with `value`, set to the
/// width and justification written after it; gives false when there is none. On
/// success `from` is moved behind the inserted value.
///   ('%N', 'MUF', '%N:5|') => 'MUF  |';  ('%N', 'MUF', '%N:R') => 'MUF:R'
bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line, std::size_t& from);

/// `ReplaceToken` searching from the start of the line.
bool ReplaceToken(std::string_view token, std::string_view value, cw::ShortString& line);

}  // namespace quillon
