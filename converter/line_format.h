// Turning an area entry into its output line: the access guards and the line format's
// tokens %N (tag), %D (description), %A (access level) and %K (access keys), each with
// an optional width (":10", ":-10") and justification (":L", ":R", ":C").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
std::string FormatAreaLine(std::string_view lineFormat, const AreaEntry& entry, const ConverterOptions& options);

/// `FormatAreaLine` into the caller's buffer (reused from line to line).
void FormatAreaLineInto(std::string& line, std::string_view lineFormat, const AreaEntry& entry,
                        const ConverterOptions& options);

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
