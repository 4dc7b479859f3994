#include "generator/bad_dirs.h"

#include <string>

#include "generator/run_outputs.h"

namespace cw::cordwain {

ShortString AreaNumberText(std::uint16_t areaNumber, std::uint16_t padSize) {
  // A negative width pads without cutting, so 1234 stays whole with pad size 3.
  return PadText(NumberText(areaNumber), "0", -static_cast<int>(padSize), kFillBefore);
}

void LogBadDirectory(RunState& run, const ShortString& outputDir, std::string_view numberText, std::string_view reason,
                     std::string_view details) {
  // DIRS.BAD is made with the run's first line for it, so a log of an earlier run
  // survives a run in which every directory is good.
  if (run.badDirCount == 0) {
    run.badDirLog.Bind(OutputPath(outputDir, RunOutput::kBadDirLog));
    CreateOutput(RunOutput::kBadDirLog, run.badDirLog);
  }
  ShortString shortDetails(details);
  run.badDirLog.WriteLine(
      "Area " + std::string(numberText) + ": " + RightAligned(reason, 12) + " " + shortDetails.str(), Io::kUnchecked);
  ++run.badDirCount;
  if (reason == "List Created") ++run.builtLists;
}

}  // namespace cw::cordwain
