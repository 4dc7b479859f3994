// `CleanDescription` over arbitrary description files, and the built-list lines made of
// what it gives.
//
// Input: the bytes of a FILE_ID.DIZ.
//
// Properties: at most 10 lines, none longer than 45 characters, none with trailing spaces,
// none with a control byte, the first and the last never empty; each line's bytes appear
// in the input in order; the built-list entry is one line per description line, every
// line after the first beginning with a space (a continuation line of the list).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/descriptions.h"
#include "testing/fuzz_support.h"

namespace {

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find_first_of(c == ' ' ? std::string_view(" \t") : std::string_view(&c, 1), at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = cw::cordwain::CleanDescription(text);
  CWFUZZ_CHECK(lines.size() <= cw::cordwain::kDescriptionLinesMax, "at most 10 lines");
  if (!lines.empty()) {
    CWFUZZ_CHECK(!lines.front().empty() && !lines.back().empty(), "no empty line at the start or the end");
  }
  for (const std::string& line : lines) {
    CWFUZZ_CHECK(line.size() <= cw::cordwain::kDescriptionWidthMax, "at most 45 characters");
    CWFUZZ_CHECK(line.empty() || line.back() != ' ', "no trailing space");
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      CWFUZZ_CHECK(u >= 0x20 && u != 0x7F, "no control byte");
    }
    CWFUZZ_CHECK(IsSubsequence(line, text), "the line's bytes come from the input in order");
  }
  std::vector<std::string> entry = cw::cordwain::BuiltListEntry("A.ZIP", lines, 6);
  CWFUZZ_CHECK(entry.size() == (lines.empty() ? 1 : lines.size()), "one list line per description line");
  CWFUZZ_CHECK(entry[0].starts_with("A.ZIP "), "the name comes first");
  for (std::size_t i = 1; i < entry.size(); ++i) CWFUZZ_CHECK(entry[i].starts_with(" "), "continuation lines");
  return 0;
}
