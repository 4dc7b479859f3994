// The command-line conventions of Linux programs, shared by both programs: --help, -h
// and --version, and an unknown option refused with a short usage.
//
// Options are the leading arguments that begin with "-"; the first argument that does
// not ends them, so a line format or a file name given after the file names may begin
// with "-" ('quillon a.ctl b.mec "- %N"').
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cw {

enum class OptionRequest { kNone, kHelp, kVersion, kUnknown };

/// What the leading options ask for; `word` receives the option that decided it. The
/// program's own `flags` (options without a value) are passed over.
///   [] => kNone;  ['--help'] => kHelp;  ['-h', '-x'] => kHelp;  ['-x'] => kUnknown 'x';
///   ['a.ctl', '--help'] => kNone (an operand ends the options);
///   ['--diz'] with flags ['--diz'] => kNone
OptionRequest ScanLeadingOptions(std::string* word, std::span<const std::string_view> flags = {});

/// True when `flag` is among the leading options.  ['--diz', 'x'] => '--diz' given
bool LeadingOptionGiven(std::string_view flag);

/// The texts a program answers the options with.
struct ProgramTexts {
  std::string_view name;   // 'cordwain'
  std::string_view help;   // the whole --help text, ended with a line end
  std::string_view usage;  // the short usage shown with an unknown option
  std::span<const std::string_view> flags = {};  // the program's own options ('--diz')
};

/// Answers --help and --version (standard output, exit 0) and an unknown option (its
/// name and the short usage on standard error, exit 2); returns when there is none.
void HandleLeadingOptions(const ProgramTexts& texts);

/// Exit code for a command line that cannot be used.
inline constexpr int kExitUsage = 2;

}  // namespace cw
