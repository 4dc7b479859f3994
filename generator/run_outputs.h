// The run's outputs, one row each: the file's name in the output directory, the
// answers that make it, how it is made and when it is closed. The run binds, makes and
// closes its outputs through these rows, and whatever has to visit all of the run's
// files (a test's clean-up, the fuzzers' reset) walks the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {

enum class RunOutput : std::uint8_t {
  kControlFile,         // FILEAREA.CTL
  kOfflineControlFile,  // FILEAREA.Off
  kOnlineControlFile,   // FileArea.On
  kFileList,            // FILELIST.TXT
  kSummary,             // FILELIST.SUM
  kAreaList,            // QUILLON.MEC
  kBadDirLog,           // DIRS.BAD
  kAreaCopy,            // NNN.BBS, an area's copied list
  kTreeMenu,            // <group>.MEC, the tree's menu
  kBarricade,           // Bar.DAT, the tree area's barricade
};

/// What makes an output.
enum class MadeWhen : std::uint8_t {
  kOneControlFile,    // ctlMode 1 or 2
  kTwoControlFiles,   // ctlMode 3
  kFileList,          // makeFileList
  kAreaMenu,          // makeAreaMenu
  kBadDirectory,      // the run's first line for the bad-directory log
  kCopiedList,        // copyLists: each area whose list is copied
  kTreeSideFiles,     // treeDefs for Maximus 2.xx
};

/// How an output is made. Both kinds are staged: written under a temporary name and put
/// in place only when the run succeeds (staged_outputs.h).
enum class Making : std::uint8_t {
  // Before the first area, after the checked steps: a pending code is cleared first.
  kAtRunStart,
  // In the middle of the run: a code left pending by an earlier failed write (a full
  // disk) is kept, so that the run's next check still stops on it.
  kKeepingPendingCode,
};

/// When an output is closed.
enum class Closing : std::uint8_t {
  kAtRunEnd,      // checked, after the last area, before the outputs are put in place
  kWhereWritten,  // unchecked, by the writer that made it, as soon as it is written
};

struct OutputRow {
  RunOutput output;
  std::string_view name;    // in the output directory; a '*' stands for the stem
  TextFile RunState::*file; // the run's own file; null for one the writer holds
  MadeWhen when;
  Making making;
  Closing closing;
};

/// Every output of the run, in the order a run makes them.
inline constexpr std::array<OutputRow, 10> kRunOutputs{{
    {RunOutput::kControlFile, "FILEAREA.CTL", &RunState::controlFile, MadeWhen::kOneControlFile, Making::kAtRunStart,
     Closing::kAtRunEnd},
    {RunOutput::kOfflineControlFile, "FILEAREA.Off", &RunState::controlFile, MadeWhen::kTwoControlFiles,
     Making::kAtRunStart, Closing::kAtRunEnd},
    {RunOutput::kOnlineControlFile, "FileArea.On", &RunState::secondControlFile, MadeWhen::kTwoControlFiles,
     Making::kAtRunStart, Closing::kAtRunEnd},
    {RunOutput::kFileList, "FILELIST.TXT", &RunState::fileList, MadeWhen::kFileList, Making::kAtRunStart,
     Closing::kAtRunEnd},
    {RunOutput::kSummary, "FILELIST.SUM", &RunState::summary, MadeWhen::kFileList, Making::kAtRunStart,
     Closing::kAtRunEnd},
    {RunOutput::kAreaList, "QUILLON.MEC", &RunState::areaList, MadeWhen::kAreaMenu, Making::kAtRunStart,
     Closing::kAtRunEnd},
    {RunOutput::kBadDirLog, "DIRS.BAD", &RunState::badDirLog, MadeWhen::kBadDirectory, Making::kKeepingPendingCode,
     Closing::kAtRunEnd},
    {RunOutput::kAreaCopy, "*.BBS", nullptr, MadeWhen::kCopiedList, Making::kKeepingPendingCode,
     Closing::kWhereWritten},
    {RunOutput::kTreeMenu, "*.MEC", nullptr, MadeWhen::kTreeSideFiles, Making::kKeepingPendingCode,
     Closing::kWhereWritten},
    {RunOutput::kBarricade, "Bar.DAT", nullptr, MadeWhen::kTreeSideFiles, Making::kKeepingPendingCode,
     Closing::kWhereWritten},
}};

// Each row stands at its output's own number, and an output the run makes at its start
// or closes at its end is one of the run's own files.
constexpr bool RowsWellFormed() {
  for (std::size_t i = 0; i < kRunOutputs.size(); ++i) {
    const OutputRow& row = kRunOutputs[i];
    if (static_cast<std::size_t>(row.output) != i) return false;
    bool runHoldsIt = row.making == Making::kAtRunStart || row.closing == Closing::kAtRunEnd;
    if (runHoldsIt && row.file == nullptr) return false;
  }
  return true;
}
static_assert(RowsWellFormed());

constexpr const OutputRow& RowOf(RunOutput output) { return kRunOutputs[static_cast<std::size_t>(output)]; }

/// True when the answers make the output (the bad-directory log: once the run has a
/// line for it; a copy or side file: when the run writes that kind at all).
bool IsMade(const OutputRow& row, const CdSettings& s, const RunState& run);

/// The output's full name: the output directory, then the row's name with `stem` for
/// its '*'.  ('E:\CDROM\', kAreaCopy, '007') => 'E:\CDROM\007.BBS'
std::string OutputPath(const ShortString& outputDir, RunOutput output, std::string_view stem = {});

/// Makes `file`, already bound to the output's name (`OutputPath`), empty as the row says;
/// unchecked: a failure stays pending for the run's next check.
void CreateOutput(RunOutput output, TextFile& file);

/// Closes the output as the row says.
void CloseOutput(RunOutput output, TextFile& file, const Site& where = Site::current());

/// The closing advice's MECCA line for the MECCA sources this run put in place, in the
/// order made; "" when it made none.
///   'and run "MECCA E:\CDROM\QUILLON.MEC" and "MECCA E:\CDROM\CD.MEC"'
std::string MeccaAdvice();

/// The closing lines about files of earlier runs in the output directory: those this
/// run removed (an earlier run recorded them and this one did not make them), or, with
/// no record there, the output names of an older run that were left as they were.
void WriteEarlierRunFiles(TextFile& console, const ShortString& outputDir);

/// Calls `visit` once for each of the run's own output files, in the rows' order.
template <typename Visit>
void ForEachOutputFile(RunState& run, Visit visit) {
  for (std::size_t i = 0; i < kRunOutputs.size(); ++i) {
    TextFile RunState::*file = kRunOutputs[i].file;
    if (file == nullptr) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || kRunOutputs[j].file == file;
    if (!seen) visit(run.*file);
  }
}

}  // namespace cw::cordwain
