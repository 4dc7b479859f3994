// Outputs that appear only when a run succeeds, all of them or none. Each output is
// written under a temporary name beside its final one; a run that ends any other way
// than by its commit (a run-time error, a signal, the end of the answers) removes the
// temporary files, and the earlier run's outputs stay as they were.
//
// The commit:
//  1. the outputs record (CORDWAIN.OUT: the run's output names, one a line) is staged
//     like the outputs, and the commit record (.cordwain-commit) is written under a
//     temporary name: which temporary file becomes which output, and which files of
//     an earlier run go (those its CORDWAIN.OUT names and this run did not make);
//  2. the file system is flushed (syncfs), so that every staged byte is on the disk;
//  3. with every signal held from here on, the commit record is renamed into place and
//     the directory flushed: the commit point;
//  4. each output is renamed into place (CORDWAIN.OUT last), the earlier run's files
//     are removed, the directory flushed, the commit record removed and the directory
//     flushed again.
// A run killed (or a machine that lost its power) after step 3 leaves the commit
// record; the next run into that directory finishes that commit from it before it
// starts (`TakeOverOutputDirectory`). Killed before, it leaves the earlier outputs as
// they were and its temporary files, which the next run removes.
// The outputs come here through their rows (run_outputs.h).
#pragma once

#include <string>
#include <vector>

#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// The lock file's name in the output directory (output_lock.h): it holds the process
/// id of the run that holds the directory's lock. Never taken for an output.
inline constexpr const char* kLockFileName = "CORDWAIN.LCK";

/// The record of a run's outputs in the output directory.
inline constexpr const char* kOutputsRecordName = "CORDWAIN.OUT";

/// The steps of the commit, for a test that kills the run at each (host::SetStepHook).
enum class CommitStep : int {
  kRecordWritten = 1,   // both records are written under temporary names
  kFlushed,             // the file system is flushed
  kRecordInPlace,       // the commit record is in place: the commit point
  kFirstRenamed,        // the first output is in place
  kAllRenamed,          // every output is in place
  kLeftoversRemoved,    // the earlier run's outputs this run did not make are removed
  kDone,                // the commit record is removed, the directory flushed
};

/// Called once the output directory `dosDir` ('E:\CDROM\') is locked, before any output
/// is made: finishes a commit that an earlier run did not end (from its record, saying
/// so on the console), then removes the temporary files of runs that are gone.
void TakeOverOutputDirectory(const std::string& dosDir);

/// Creates `file`, bound to an output's final name, empty under a new temporary name in
/// the same directory, and leaves it bound to the final name, which its failures name.
/// Unchecked: a failure stays pending. A directory, device or FIFO at the final name,
/// or a read-only file, is refused with code 5, as DOS refuses to delete one, and
/// nothing is made then.
///   'E:\CDROM\FILEAREA.CTL' => written as 'E:\CDROM\.cordwain-1F2E3D4C.tmp'
void CreateStagedOutput(TextFile& file);

/// Puts every staged output in place under its final name, as the header says, in the
/// order they were made (a name made twice ends with the later file); checked. Every
/// final name is looked at before the first one is replaced.
void CommitStagedOutputs(const Site& where = Site::current());

/// Removes the temporary files of the outputs not put in place (the exit action; on a
/// terminating signal the host layer removes them).
void DiscardStagedOutputs();

/// The final names (as made: 'E:\CDROM\QUILLON.MEC') of the outputs the commit put in
/// place, in the order made, each once.
std::vector<std::string> CommittedOutputs();

/// What the commit did with files of earlier runs that this run did not make.
struct EarlierRunFiles {
  bool recorded = false;               // an earlier run's record was there
  std::vector<std::string> removed;    // recorded ones, removed ('HC.MEC')
  std::vector<std::string> left;       // without a record: output names found and kept
};
const EarlierRunFiles& FilesOfEarlierRuns();

}  // namespace cw::cordwain
