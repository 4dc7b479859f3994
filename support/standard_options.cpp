#include "support/standard_options.h"

#include <algorithm>

#include "support/host.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw {

OptionRequest ScanLeadingOptions(std::string* word, std::span<const std::string_view> flags) {
  for (int i = 1; i <= ArgumentCount(); ++i) {
    std::string a = PositionalArgument(i);
    if (a.empty() || a[0] != '-') break;
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) continue;
    *word = a;
    if (a == "--help" || a == "-h") return OptionRequest::kHelp;
    if (a == "--version") return OptionRequest::kVersion;
    return OptionRequest::kUnknown;
  }
  word->clear();
  return OptionRequest::kNone;
}

bool LeadingOptionGiven(std::string_view flag) {
  for (int i = 1; i <= ArgumentCount(); ++i) {
    std::string a = PositionalArgument(i);
    if (a.empty() || a[0] != '-') break;
    if (a == flag) return true;
  }
  return false;
}

void HandleLeadingOptions(const ProgramTexts& texts) {
  std::string word;
  // These texts follow the Linux habit (LF line ends, an error on standard error),
  // unlike the dialogue, which keeps the console lines of the BBS's own tools.
  switch (ScanLeadingOptions(&word, texts.flags)) {
    case OptionRequest::kNone:
      return;
    case OptionRequest::kHelp:
      ConsoleOut().Write(texts.help);
      ExitProgram(0);
    case OptionRequest::kVersion:
      ConsoleOut().Write(std::string(texts.name) + " " CORDWAIN_VERSION_TEXT "\n");
      ExitProgram(0);
    case OptionRequest::kUnknown: {
      ConsoleOut().Flush();
      std::string text = std::string(texts.name) + ": unknown option '" + word + "'\n" + std::string(texts.usage) +
                         "Try '" + std::string(texts.name) + " --help' for more.\n";
      host::WriteBytes(2, text.data(), text.size());
      ExitProgram(kExitUsage);
    }
  }
}

}  // namespace cw
