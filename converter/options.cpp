#include "converter/options.h"

#include <vector>

#include "support/paths.h"
#include "support/sz_string.h"

namespace quillon {
namespace {

// The words of an argument text split as the system's argument words are: leading
// spaces skipped, words separated by runs of spaces only (a tab belongs to a word).
// Split once, so that a command line of many words is not walked again for each.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return words;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
  }
}

cw::ShortString FindSwitchIn(const std::vector<std::string_view>& words, std::string_view switchText,
                             bool upperCaseValue) {
  const std::string wanted(switchText);
  for (std::string_view whole : words) {
    const std::string word(whole.substr(0, kSwitchWordMax));
    // The comparison runs over the switch's length only, so "/SD" and "/Sxyz" both
    // begin with "/S"; a word shorter than the switch differs at its terminator.
    if (cw::SzCompareMaxNoCase(word.c_str(), wanted.c_str(),
                               static_cast<std::uint16_t>(wanted.size())) != 0) {
      continue;
    }
    cw::ShortString value(word.size() > wanted.size() ? std::string_view(word).substr(wanted.size())
                                                      : std::string_view("+"));
    return upperCaseValue ? cw::UpperText(value) : value;
  }
  return {};
}

}  // namespace

std::string ProgramOptionText() { return cw::WholeArgumentText(3); }

cw::ShortString FindSwitch(std::string_view argumentText, std::string_view switchText, bool upperCaseValue) {
  return FindSwitchIn(SplitWords(argumentText), switchText, upperCaseValue);
}

cw::ShortString FindSwitch(std::string_view switchText, bool upperCaseValue) {
  return FindSwitch(ProgramOptionText(), switchText, upperCaseValue);
}

void ReadSwitches(std::string_view argumentText, ConverterOptions& options) {
  const std::vector<std::string_view> words = SplitWords(argumentText);
  options.withAccess = FindSwitchIn(words, "/A", true) == "+";
  options.sorted = !FindSwitchIn(words, "/S", true).empty();
  // Only a capital D counts here: this lookup does not upper-case its value.
  options.sortByDescription = FindSwitchIn(words, "/S", false) == "D";
  options.messageAreas = FindSwitchIn(words, "/MSG", true) == "+";
  options.areaCount = 0;
  options.acsDialect = false;
}

void ReadSwitches(ConverterOptions& options) { ReadSwitches(ProgramOptionText(), options); }

cw::ShortString LineFormatFrom(std::string_view argumentText) {
  const std::size_t quote = argumentText.find('"');
  if (quote == std::string_view::npos) return cw::ShortString(kDefaultLineFormat);
  std::string_view format = argumentText.substr(quote + 1);
  auto trimEnd = [&format] {
    while (!format.empty() && format.back() == ' ') format.remove_suffix(1);
  };
  trimEnd();
  // A closing quote is recognised only as the last non-blank character, so anything
  // typed after it (a switch, say) stays part of the format.
  if (!format.empty() && format.back() == '"') format.remove_suffix(1);
  trimEnd();
  return cw::ShortString(format);
}

cw::ShortString ProgramLineFormat() { return LineFormatFrom(ProgramOptionText()); }

}  // namespace quillon
