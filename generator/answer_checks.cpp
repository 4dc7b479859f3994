#include "generator/answer_checks.h"

#include <algorithm>

#include "generator/area_writer.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// SILT reads a FileArea line into a 120-byte buffer: "   Desc     " and 108 characters
// no longer fit with the line end.
constexpr std::size_t kSiltDescriptionLimit = 108;

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = UpCase(text[0]);
  return text;
}

void WarningLine(const std::string& text) {
  TextFile& console = ConsoleOut();
  // A progress line has no line end: the warning goes below it.
  if (!console.AtLineStart()) console.Write("\r\n", Io::kUnchecked);
  console.WriteLine(ShownOnConsole(text), Io::kUnchecked);
}

/// 'cuts the description at ";" (it keeps "Games")', or "" when no ';' or '%'.
std::string CommentCut(std::string_view what, std::string_view text) {
  // SILT takes ';' and '%' for the start of a comment wherever they stand.
  std::size_t cut = text.find_first_of(";%");
  if (cut == std::string_view::npos) return "";
  std::string kept(text.substr(0, cut));
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return "cuts " + std::string(what) + " at \"" + text[cut] + "\" (it keeps \"" + kept + "\")";
}

}  // namespace

std::string UnmappedDriveAdvice(std::string_view name) {
  std::string reason = UnmappedDriveReason(name);
  if (reason.empty()) return reason;
  // Built by appending: GCC 12 sees a false overlap in `" " + std::string&&` (-Wrestrict).
  std::string advice = " ";
  advice += Capitalised(reason);
  advice += '.';
  return advice;
}

std::string OutputDirectoryWarning(const ShortString& outputDir) {
  std::string dir = outputDir.str();
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  std::string problem = DirectoryProblem(dir);
  if (problem.empty()) return problem;
  return "The output directory " + outputDir.str() + " cannot be used: " + problem + "; the run would stop there.";
}

std::string PrefixWarning(std::uint8_t ctlVersion, std::string_view prefix) {
  if (ctlVersion != 3) return "";
  if (prefix.empty()) {
    return "Warning: with tree-structure definitions an empty prefix leaves the division without a name, "
           "and SILT misreads its line.";
  }
  if (prefix.find('.') == std::string_view::npos) return "";
  return "Warning: SILT reserves \".\" in area names for divisions and refuses names such as " + std::string(prefix) +
         "001 (tree-structure definitions leave the prefix out of the names and drop a \".\" at its end).";
}

std::string AccessWarning(std::uint8_t ctlVersion, std::string_view access) {
  if (ctlVersion != 3) return "";
  if (access.empty()) {
    return "Warning: with tree-structure definitions an empty ACS leaves the division line without one, "
           "and SILT misreads it.";
  }
  std::string cut = CommentCut("the ACS", access);
  return cut.empty() ? cut : "Warning: SILT " + cut + ".";
}

std::string AreaWarning(std::uint8_t ctlVersion, std::string_view areaName, std::string_view description) {
  if (ctlVersion != 3) return "";
  std::string reasons;
  auto add = [&reasons](const std::string& reason) {
    if (reason.empty()) return;
    reasons += reasons.empty() ? "SILT " : " and ";
    reasons += reason;
  };
  if (areaName.find('.') != std::string_view::npos) add("refuses \".\" in an area name");
  if (description.size() >= kSiltDescriptionLimit) {
    add("refuses a description of " + std::to_string(kSiltDescriptionLimit) + " characters or more (this one has " +
        std::to_string(description.size()) + ")");
  }
  add(CommentCut("the description", description));
  return reasons;
}

void WarnAboutArea(std::uint16_t areaNumber, const ShortString& description) {
  const CdSettings& s = Settings();
  // The name as the control file has it: tree definitions leave the prefix out.
  std::string name = (s.treeDefs ? std::string() : s.areaPrefix.str()) + AreaNumberText(areaNumber, s.padSize).str();
  std::string warning = AreaWarning(s.ctlVersion, name, description);
  if (!warning.empty()) WarningLine("Warning: area " + name + ": " + warning + ".");
}

void WarnAboutOutputDirectory() {
  std::string warning = OutputDirectoryWarning(Settings().outputDir);
  if (!warning.empty()) WarningLine(warning);
}

}  // namespace cw::cordwain

namespace cw::cordwain {

std::string CopyNameTooLong(const ShortString& outputDir, std::uint16_t padSize, bool copyLists) {
  if (!copyLists) return "";
  // Area numbers run up to 65535 whatever the start, so five digits are always possible.
  constexpr std::size_t kWidestNumber = 5;
  std::size_t digits = std::max<std::size_t>(padSize, kWidestNumber);
  std::size_t length = outputDir.size() + digits + 4;
  if (length <= kShortMax) return "";
  std::string answer = padSize > kWidestNumber && outputDir.size() + kWidestNumber + 4 <= kShortMax
                           ? "the area number pad size " + NumberText(padSize)
                           : "the output directory " + outputDir.str();
  return answer + " makes the names of the list copies " + NumberText(static_cast<std::int32_t>(length)) +
         " characters long (the directory, a " + NumberText(static_cast<std::int32_t>(digits)) +
         "-digit area number and \".BBS\"), but a name holds " + NumberText(kShortMax) +
         "; they would be cut and run into one another";
}

void StopOnNamesTooLong() {
  const CdSettings& s = Settings();
  std::string reason = CopyNameTooLong(s.outputDir, s.padSize, s.copyLists);
  if (!reason.empty()) RunErrorSaying(reason, kPathNotFound);
}

}  // namespace cw::cordwain
