// The switch and line-format lookup over arbitrary argument texts, and the command
// line's words rebuilt from arbitrary arguments.
//
// Input: the argument text; split at NUL bytes it is also the argument list of a
// command line (argv[1], argv[2], ...).
//
// Properties: a switch is found exactly when a word begins with it, with the rest of
// that word as its value; the line format is a short string; the rebuilt argument text
// is the one the command-line layer holds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/options.h"
#include "support/paths.h"
#include "support/short_string.h"
#include "testing/fuzz_support.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The switch lookup written out plainly: the first space-separated word (looked at
// over 81 characters) whose start equals the switch, ASCII case ignored.
cw::ShortString ExpectedSwitch(std::string_view text, std::string_view switchText, bool upper) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ') ++end;
    if (end > i) {
      std::string word(text.substr(i, std::min(end - i, quillon::kSwitchWordMax)));
      // A NUL byte ends the word for the comparison, as the terminator of a C text.
      std::string_view compared(word.c_str());
      bool match = compared.size() >= switchText.size();
      for (std::size_t k = 0; match && k < switchText.size(); ++k) match = Upper(compared[k]) == Upper(switchText[k]);
      if (match) {
        std::string value = word.size() > switchText.size() ? word.substr(switchText.size()) : "+";
        if (upper) {
          for (char& c : value) c = Upper(c);
        }
        return cw::ShortString(value);
      }
    }
    i = end;
  }
  return {};
}

int ExpectedWordCount(std::string_view text) {
  int count = 0;
  bool inWord = false;
  for (char c : text) {
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++count;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The first word (without its NUL bytes) is tried as a switch of its own too.
  std::string ownSwitch(text.substr(0, std::min<std::size_t>(text.find(' '), 8)));
  ownSwitch.erase(std::remove(ownSwitch.begin(), ownSwitch.end(), '\0'), ownSwitch.end());
  for (std::string_view sw : {std::string_view("/A"), std::string_view("/S"), std::string_view("/MSG"),
                              std::string_view(ownSwitch)}) {
    if (sw.empty()) continue;
    for (bool upper : {false, true}) {
      const cw::ShortString found = quillon::FindSwitch(text, sw, upper);
      CWFUZZ_CHECK(found == ExpectedSwitch(text, sw, upper), "switch lookup differs from its plain form");
    }
  }
  quillon::ConverterOptions options;
  options.areaCount = 7;
  options.acsDialect = true;
  quillon::ReadSwitches(text, options);
  CWFUZZ_CHECK(options.areaCount == 0 && !options.acsDialect, "ReadSwitches did not start the run afresh");
  CWFUZZ_CHECK(options.withAccess == (ExpectedSwitch(text, "/A", true) == "+"), "/A read wrongly");
  CWFUZZ_CHECK(options.sortByDescription == (ExpectedSwitch(text, "/S", false) == "D"), "/SD read wrongly");
  const cw::ShortString format = quillon::LineFormatFrom(text);
  CWFUZZ_CHECK(format.size() <= cw::kShortMax, "line format longer than a short string");
  if (text.find('"') == std::string_view::npos) {
    CWFUZZ_CHECK(format == quillon::kDefaultLineFormat, "no quote but not the default format");
  }

  // The same bytes as a command line.
  std::vector<std::string> arguments{"quillon"};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  cw::SetCommandLine(static_cast<int>(arguments.size()), argv.data());

  const std::string rebuilt = cw::WholeArgumentText();
  CWFUZZ_CHECK(cw::ArgumentText() == cw::ShortString(rebuilt), "two different argument texts");
  CWFUZZ_CHECK(cw::ArgumentCount() + 1 == static_cast<int>(arguments.size()), "argument count differs");
  const int words = cw::ArgumentWordCount();
  CWFUZZ_CHECK(words == ExpectedWordCount(rebuilt), "word count differs");
  for (int n = 0; n <= words + 1 && n < 64; ++n) {
    const std::string word = cw::ArgumentWord(n);
    CWFUZZ_CHECK(word.size() <= 255, "argument word longer than asked");
    if (n >= 1 && n <= words) CWFUZZ_CHECK(!word.empty(), "a word is missing");
    if (n > words) CWFUZZ_CHECK(word.empty(), "a word past the last one");
  }
  for (int i = 1; i <= cw::ArgumentCount() && i < 64; ++i) {
    CWFUZZ_CHECK(cw::PositionalArgument(i) == arguments[static_cast<std::size_t>(i)], "positional argument differs");
  }
  // The switches and the format come from the arguments after the two file names.
  const std::string optionText = quillon::ProgramOptionText();
  if (cw::ArgumentCount() >= 3) {
    const bool atEnd = rebuilt.size() > optionText.size() &&
                       rebuilt.compare(rebuilt.size() - optionText.size(), optionText.size(), optionText) == 0;
    CWFUZZ_CHECK(atEnd, "the option text is not the end of the argument text");
  } else {
    CWFUZZ_CHECK(optionText.empty(), "an option text without options");
  }
  CWFUZZ_CHECK(quillon::FindSwitch("/A", true) == ExpectedSwitch(optionText, "/A", true), "program switch differs");
  CWFUZZ_CHECK(quillon::ProgramLineFormat() == quillon::LineFormatFrom(optionText), "program format differs");
  (void)cw::ProgramDirectory();
  return 0;
}
