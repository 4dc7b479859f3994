#include "support/standard_options.h"

#include <algorithm>
#include <vector>

#include "support/host.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw {
namespace {

constexpr std::string_view kEndOfOptions = "--";

bool Among(std::span<const std::string_view> words, std::string_view a) {
  return std::find(words.begin(), words.end(), a) != words.end();
}

/// The valued option `a` begins with ('--answers=x' => '--answers'), or "" when none.
std::string_view ValuedWithEquals(std::span<const std::string_view> valued, std::string_view a) {
  for (std::string_view v : valued) {
    if (a.size() > v.size() && a.starts_with(v) && a[v.size()] == '=') return v;
  }
  return {};
}

/// True for an argument spelt as an option: one of the program's, or "--" and a letter
/// with no space (a line format such as "- %N" or "--%N" is none).
bool LooksLikeOption(std::string_view a, std::span<const std::string_view> flags,
                     std::span<const std::string_view> valued) {
  if (a == "-h" || a == "--help" || a == "--version" || Among(flags, a) || Among(valued, a)) return true;
  if (!ValuedWithEquals(valued, a).empty()) return true;
  bool letter = a.size() > 2 && ((a[2] >= 'a' && a[2] <= 'z') || (a[2] >= 'A' && a[2] <= 'Z'));
  return a.starts_with("--") && letter && a.find(' ') == std::string_view::npos;
}

// The options found by HandleLeadingOptions, kept once the command line holds only the
// operands.
struct GivenOptions {
  std::vector<std::string> flags;
  std::vector<std::pair<std::string, std::string>> values;
};
GivenOptions& Given() {
  static GivenOptions given;
  return given;
}

/// Walks the arguments: the leading options (with their values) into `given`, the
/// operands into `operands`.
void SplitArguments(std::span<const std::string_view> valued, GivenOptions& given, std::vector<std::string>& operands) {
  bool optionsEnded = false;
  for (int i = 1; i <= ArgumentCount(); ++i) {
    std::string a = PositionalArgument(i);
    if (!optionsEnded && a == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || a.empty() || a[0] != '-' || !operands.empty()) {
      operands.push_back(a);
      continue;
    }
    if (Among(valued, a)) {
      given.values.emplace_back(a, PositionalArgument(++i));
    } else if (std::string_view v = ValuedWithEquals(valued, a); !v.empty()) {
      given.values.emplace_back(std::string(v), a.substr(v.size() + 1));
    } else {
      given.flags.push_back(a);
    }
  }
}

/// Puts the operands alone on the command line, so that the first is argument 1.
void KeepOnlyOperands(const std::vector<std::string>& operands) {
  static std::vector<std::string> words;
  static std::vector<char*> argv;
  words.clear();
  words.push_back(ArgumentWord(0, std::string::npos));
  words.insert(words.end(), operands.begin(), operands.end());
  argv.clear();
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  SetCommandLine(static_cast<int>(words.size()), argv.data());
}

[[noreturn]] void RefuseCommandLine(const ProgramTexts& texts, const std::string& what) {
  ConsoleOut().Flush();
  std::string text = std::string(texts.name) + ": " + what + "\n" + std::string(texts.usage) + "Try '" +
                     std::string(texts.name) + " --help' for more.\n";
  host::WriteBytes(2, text.data(), text.size());
  ExitProgram(kExitUsage);
}

}  // namespace

OptionRequest ScanLeadingOptions(std::string* word, std::span<const std::string_view> flags,
                                 std::span<const std::string_view> valued) {
  bool leading = true;
  for (int i = 1; i <= ArgumentCount(); ++i) {
    std::string a = PositionalArgument(i);
    if (a == kEndOfOptions) break;
    if (!leading || a.empty() || a[0] != '-') {
      leading = false;
      if (LooksLikeOption(a, flags, valued)) {
        *word = a;
        return OptionRequest::kLateOption;
      }
      continue;
    }
    if (Among(flags, a) || !ValuedWithEquals(valued, a).empty()) continue;
    if (Among(valued, a)) {
      if (i == ArgumentCount()) {
        *word = a;
        return OptionRequest::kMissingValue;
      }
      ++i;  // its value, whatever it begins with
      continue;
    }
    *word = a;
    if (a == "--help" || a == "-h") return OptionRequest::kHelp;
    if (a == "--version") return OptionRequest::kVersion;
    return OptionRequest::kUnknown;
  }
  word->clear();
  return OptionRequest::kNone;
}

bool LeadingOptionGiven(std::string_view flag) {
  const auto& flags = Given().flags;
  if (std::find(flags.begin(), flags.end(), flag) != flags.end()) return true;
  // Before HandleLeadingOptions took them off, the leading arguments themselves.
  for (int i = 1; i <= ArgumentCount(); ++i) {
    std::string a = PositionalArgument(i);
    if (a.empty() || a[0] != '-' || a == kEndOfOptions) break;
    if (a == flag) return true;
  }
  return false;
}

std::optional<std::string> LeadingOptionValue(std::string_view option) {
  std::optional<std::string> value;
  for (const auto& [name, v] : Given().values) {
    if (name == option) value = v;
  }
  return value;
}

void HandleLeadingOptions(const ProgramTexts& texts) {
  std::string word;
  // These texts follow the Linux habit (LF line ends, an error on standard error),
  // unlike the dialogue, which keeps the console lines of the BBS's own tools.
  OptionRequest request = ScanLeadingOptions(&word, texts.flags, texts.valued);
  switch (request) {
    case OptionRequest::kNone:
    case OptionRequest::kLateOption:
      break;
    case OptionRequest::kHelp:
      ConsoleOut().Write(texts.help);
      ExitProgram(0);
    case OptionRequest::kVersion:
      ConsoleOut().Write(std::string(texts.name) + " " CORDWAIN_VERSION_TEXT "\n");
      ExitProgram(0);
    case OptionRequest::kUnknown:
      RefuseCommandLine(texts, "unknown option '" + word + "'");
    case OptionRequest::kMissingValue:
      RefuseCommandLine(texts, "option '" + word + "' needs a file name after it");
  }
  GivenOptions& given = Given();
  given = GivenOptions{};
  std::vector<std::string> operands;
  SplitArguments(texts.valued, given, operands);
  // A program that takes no file names says what the first one given was taken for.
  if (!texts.operandAdvice.empty() && !operands.empty()) {
    RefuseCommandLine(texts, "unexpected argument '" + operands.front() + "': " + std::string(texts.operandAdvice));
  }
  if (request == OptionRequest::kLateOption) {
    RefuseCommandLine(texts, "option '" + word +
                                 "' after the file names: options come first (a file name that begins with \"-\" "
                                 "goes after \"--\")");
  }
  KeepOnlyOperands(operands);
}

}  // namespace cw
