// The table of the run's outputs, one row each: the file's name in the output directory,
// the answers that make it, how it is made and when it is closed. The staged outputs
// read its names to know an older run's files; the run works through it (run_outputs.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "generator/cd_settings.h"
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

}  // namespace cw::cordwain
