// Outputs that appear only when a run succeeds. Each output is written under a
// temporary name beside its final one and renamed into place once the run has written
// its totals; a run that ends any other way (a run-time error, a signal, the end of the
// answers) removes the temporary files, and the earlier run's outputs stay as they were.
// The outputs come here through their rows (run_outputs.h); what is kept here is the
// record of what this run has made: each file's temporary name, in the order made.
#pragma once

#include <string>

#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// Creates `file`, bound to an output's final name, empty under a new temporary name in
/// the same directory, and leaves it bound to that name. Unchecked: a failure stays
/// pending. A directory, device or FIFO at the final name, or a read-only file, is
/// refused with code 5, as DOS refuses to delete one, and nothing is made then.
///   'E:\CDROM\FILEAREA.CTL' => written as 'E:\CDROM\.cordwain-1F2E3D4C.tmp'
void CreateStagedOutput(TextFile& file);

/// Puts every staged output in place under its final name, in the order they were made
/// (a name made twice ends with the later file); checked. Every final name is looked
/// at before the first one is replaced.
void CommitStagedOutputs(const Site& where = Site::current());

/// Removes the temporary files of the outputs not put in place (the exit action; on a
/// terminating signal the host layer removes them).
void DiscardStagedOutputs();

}  // namespace cw::cordwain
