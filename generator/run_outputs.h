// The run's outputs, one row each (output_table.h): the file's name in the output
// directory, the answers that make it, how it is made and when it is closed. The run
// binds, makes and closes its outputs through these rows, and whatever has to visit all
// of the run's files (a test's clean-up) walks the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/output_table.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {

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
