#include "converter/options.h"

#include <functional>

#include "support/paths.h"
#include "support/sz_string.h"

namespace quillon {
namespace {

using WordAt = std::function<std::string(int n)>;

// The words of an argument text split as the system's argument words are: leading
// spaces skipped, words separated by runs of spaces only (a tab belongs to a word).
std::string WordOfText(std::string_view text, int n) {
  std::size_t i = 0;
  for (int word = 1;; ++word) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return {};
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    if (word == n) return std::string(text.substr(i, end - i));
    i = end;
  }
}

int WordCountOfText(std::string_view text) {
  int count = 0;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return count;
    ++count;
    while (i < text.size() && text[i] != ' ') ++i;
  }
}

cw::ShortString FindSwitchIn(int wordCount, const WordAt& wordAt, std::string_view switchText,
                             bool upperCaseValue) {
  const std::string wanted(switchText);
  for (int n = 1; n <= wordCount; ++n) {
    std::string word = wordAt(n);
    if (word.size() > kSwitchWordMax) word.resize(kSwitchWordMax);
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

void SetSwitches(int wordCount, const WordAt& wordAt, ConverterOptions& options) {
  options.withAccess = FindSwitchIn(wordCount, wordAt, "/A", true) == "+";
  options.sorted = !FindSwitchIn(wordCount, wordAt, "/S", true).empty();
  // Only a capital D counts here: this lookup does not upper-case its value.
  options.sortByDescription = FindSwitchIn(wordCount, wordAt, "/S", false) == "D";
  options.messageAreas = FindSwitchIn(wordCount, wordAt, "/MSG", true) == "+";
  options.areaCount = 0;
  options.acsDialect = false;
}

}  // namespace

cw::ShortString FindSwitch(std::string_view argumentText, std::string_view switchText, bool upperCaseValue) {
  return FindSwitchIn(
      WordCountOfText(argumentText), [argumentText](int n) { return WordOfText(argumentText, n); },
      switchText, upperCaseValue);
}

cw::ShortString FindSwitch(std::string_view switchText, bool upperCaseValue) {
  return FindSwitchIn(
      cw::ArgumentWordCount(), [](int n) { return cw::ArgumentWord(n, kSwitchWordMax); }, switchText,
      upperCaseValue);
}

void ReadSwitches(std::string_view argumentText, ConverterOptions& options) {
  SetSwitches(
      WordCountOfText(argumentText), [argumentText](int n) { return WordOfText(argumentText, n); },
      options);
}

void ReadSwitches(ConverterOptions& options) {
  SetSwitches(
      cw::ArgumentWordCount(), [](int n) { return cw::ArgumentWord(n, kSwitchWordMax); }, options);
}

cw::ShortString LineFormatFrom(std::string_view argumentText) {
  const std::size_t quote = argumentText.find('"');
  if (quote == std::string_view::npos) return cw::ShortString(kDefaultLineFormat);
  cw::ShortString format = cw::TrimChars(argumentText.substr(quote + 1), " ", cw::kTrimEnd);
  // A closing quote is recognised only as the last non-blank character, so anything
  // typed after it (a switch, say) stays part of the format.
  if (!format.empty() && format.back() == '"') format.Cut(format.size() - 1);
  return cw::TrimChars(format, " ", cw::kTrimEnd);
}

}  // namespace quillon
