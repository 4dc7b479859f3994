// The command-line conventions of Linux programs, shared by both programs: --help, -h
// and --version, "--" that ends the options, and a misplaced or unknown option refused
// with a short usage.
//
// Options are the leading arguments that begin with "-"; the first argument that does
// not, or "--", ends them. After that an argument that begins with "-" is a file name or
// the line format ('quillon a.ctl b.mec "- %N"'), except one spelt as an option of the
// program ('--help', '--diz', '--x'): an option typed after the file names would be
// taken for one of them, so it is refused instead.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cw {

enum class OptionRequest { kNone, kHelp, kVersion, kUnknown, kMissingValue, kLateOption };

/// What the command line asks for; `word` receives the argument that decided it. The
/// program's own `flags` (options without a value) and `valued` options (followed by
/// their value, or written '--answers=FILE') are passed over.
///   [] => kNone;  ['--help'] => kHelp;  ['-h', '-x'] => kHelp;  ['-x'] => kUnknown 'x';
///   ['a.ctl', '--help'] => kLateOption '--help';  ['a.ctl', '- %N'] => kNone;
///   ['--', '--help'] => kNone (an operand);  ['--diz'] with flags ['--diz'] => kNone;
///   ['--answers'] with valued ['--answers'] => kMissingValue
OptionRequest ScanLeadingOptions(std::string* word, std::span<const std::string_view> flags = {},
                                 std::span<const std::string_view> valued = {});

/// True when `flag` is among the leading options.  ['--diz', 'x'] => '--diz' given
bool LeadingOptionGiven(std::string_view flag);
/// The value of a valued option among the leading options (the last one given wins);
/// none when it is not given.  ['--answers', 'a.txt'] => 'a.txt'; ['--answers=a.txt'] => 'a.txt'
std::optional<std::string> LeadingOptionValue(std::string_view option);

/// The texts a program answers the options with.
struct ProgramTexts {
  std::string_view name;   // 'cordwain'
  std::string_view help;   // the whole --help text, ended with a line end
  std::string_view usage;  // the short usage shown with an unknown option
  std::span<const std::string_view> flags = {};   // the program's own options ('--diz')
  std::span<const std::string_view> valued = {};  // its options with a value ('--answers')
  // For a program that takes no other arguments: what is said of one that is given
  // (with its usage, exit 2); empty when the program takes file names.
  std::string_view operandAdvice = {};
};

/// Answers --help and --version (standard output, exit 0) and an unknown or misplaced
/// option (its name and the short usage on standard error, exit 2); returns when there
/// is none. Afterwards the positional arguments are the operands alone: the options and
/// a "--" are taken off the command line.
void HandleLeadingOptions(const ProgramTexts& texts);

/// Exit code for a command line that cannot be used.
inline constexpr int kExitUsage = 2;

}  // namespace cw
