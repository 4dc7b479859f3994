// `FormatAreaLine` with arbitrary formats and values, and the token replacement under it.
//
// Input: newline-separated fields: flags ("A" access guards, "3" the 3.xx dialect),
// the line format, the tag, the access level, the access keys, the description.
//
// Property: a formatted line never shows more than 255 characters (a value's "[" is
// written twice for MECCA), and the three ways of formatting (the rules, into a reused
// buffer, and the format compiled once) give the same line.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/area_entries.h"
#include "converter/line_format.h"
#include "converter/options.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view fields[6];
  cwfuzz::SplitFields(bytes, '\n', fields);

  quillon::ConverterOptions options;
  options.withAccess = fields[0].find('A') != std::string_view::npos;
  options.acsDialect = fields[0].find('3') != std::string_view::npos;
  options.lineFormat = fields[1];
  const quillon::AreaEntry entry = quillon::MakeAreaEntry(fields[2], fields[3], fields[4], fields[5]);

  // The format as the converter holds it (a short string) and as given whole.
  for (std::string_view format : {std::string_view(options.lineFormat), fields[1]}) {
    const std::string line = quillon::FormatAreaLine(format, entry, options);
    CWFUZZ_CHECK(cwfuzz::ShownLength(line) <= cw::kShortMax, "formatted line shows more than 255 characters");
    std::string into = "left over from the line before";
    quillon::FormatAreaLineInto(into, format, entry, options);
    CWFUZZ_CHECK(into == line, "FormatAreaLineInto differs from FormatAreaLine");
    // The format compiled once gives the same line, piece by piece or by the rules.
    const quillon::CompiledFormat compiled(format, options);
    std::string appended = "kept";
    compiled.AppendLine(appended, entry);
    CWFUZZ_CHECK(appended == "kept" + line, "the compiled format differs from the formatter's rules");
  }

  // The replacement routines on their own, with the fields as token and value.
  cw::ShortString line(fields[1]);
  std::size_t from = 0;
  int steps = 0;
  while (steps < 300 && quillon::ReplaceToken(fields[0].empty() ? "%N" : fields[0], fields[2], line, from)) {
    CWFUZZ_CHECK(line.size() <= cw::kShortMax, "replaced line longer than 255 characters");
    CWFUZZ_CHECK(from <= line.size(), "replacement moved the search past the line's end");
    ++steps;
  }
  CWFUZZ_CHECK(steps < 300, "the replacement does not move forward");
  cw::ShortString all(fields[1]);
  (void)quillon::ReplaceAllTokens("%D", fields[5], all);
  CWFUZZ_CHECK(all.size() <= cw::kShortMax, "replaced line longer than 255 characters");
  return 0;
}
