#include "generator/staged_outputs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "support/host.h"
#include "support/paths.h"

namespace cw::cordwain {
namespace {

struct StagedOutput {
  std::string temporary;
  std::string final;
  std::size_t signalNumber = 0;
};

std::vector<StagedOutput>& Staged() {
  static auto* staged = new std::vector<StagedOutput>;  // used by the exit action, to the very end
  return *staged;
}

// Names tried for one output before its creation counts as failed: each one found taken
// (left by a run that was killed, or another run's) costs a look-up only.
constexpr int kTemporaryNameTries = 1000;

// The number in the next temporary name. The first is drawn at random, so that two runs
// writing into one directory at the same time do not walk the same names.
std::uint32_t NextTemporaryNumber() {
  static std::uint32_t next = [] {
    try {
      return static_cast<std::uint32_t>(std::random_device{}());
    } catch (...) {
      return std::uint32_t{0};  // no source of randomness: the names are tried in turn
    }
  }();
  return next++;
}

// A dot name is hidden in the find operations' terms, so that a plain-file search of the
// directory while the run goes on never lists it; eight hex digits keep it one short
// component whatever the final name's length.
std::string TemporaryName(const std::string& final) {
  std::size_t cut = final.find_last_of("\\/");
  if (cut == std::string::npos && final.size() >= 2 && final[1] == ':') cut = 1;
  std::string dir = cut == std::string::npos ? std::string() : final.substr(0, cut + 1);
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, ".cordwain-%08X.tmp", static_cast<unsigned>(NextTemporaryNumber()));
  return dir + leaf;
}

// DOS cannot delete a directory, a device or a read-only file, so neither could the
// run replace one by its output.
bool RefusedAsFinalName(const std::string& final) {
  SearchRecord rec;
  FindFirstEntry(final, kAttrAnyEntry, rec);
  bool refused = LastFindError() == 0 && (rec.attribute & (kAttrDirectory | kAttrSystem | kAttrReadOnly)) != 0;
  EndFind(rec);
  return refused;
}

void RemoveTemporary(StagedOutput& output) {
  host::KeepOnSignal(output.signalNumber);
  host::RemoveFile(output.temporary);  // gone already when its creation was undone
}

}  // namespace

void CreateStagedOutput(TextFile& file) {
  const std::string final = file.Name();
  file.Bind(final);  // closes the file when it is still open from an earlier use
  if (RefusedAsFinalName(final)) {
    if (PendingIoCode() == 0) {
      // The code first: setting it afresh would take the record for an older one's.
      SetPendingIoCode(kAccessDenied);
      NoteFailure(FileOperation::kCreate, final, kAccessDenied, 0);
    }
    return;
  }
  static bool exitActionInstalled = false;
  if (!exitActionInstalled) {
    InstallExitAction(DiscardStagedOutputs);
    exitActionInstalled = true;
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string temporary = TemporaryName(final);
    int before = PendingIoCode();
    file.Bind(temporary);
    file.CreateNew(Io::kUnchecked);
    if (file.IsOpen()) {
      Staged().push_back({temporary, final, host::RemoveOnSignal(temporary)});
      return;
    }
    bool taken = before == 0 && PendingIoCode() == kAccessDenied && host::NameTaken(temporary);
    if (!taken) return;  // the directory refuses the file: that code stays pending
    IoResult();
  }
}

void CommitStagedOutputs(const Site& where) {
  CheckIo(where);
  std::vector<StagedOutput>& staged = Staged();
  for (const StagedOutput& output : staged) {
    if (!RefusedAsFinalName(output.final)) continue;
    NoteFailure(FileOperation::kCreate, output.final, kAccessDenied, 0);
    RunError(kAccessDenied, where);
  }
  // Each output leaves the list when it is in place, so that a rename that fails
  // stops the run with only the rest of the temporary files left to remove.
  std::size_t done = 0;
  for (; done < staged.size(); ++done) {
    StagedOutput& output = staged[done];
    int code = host::RenameFile(output.temporary, output.final);
    if (code != 0) {
      NoteFailure(FileOperation::kCreate, output.final, code, errno);
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(done));
      RunError(code, where);
    }
    host::KeepOnSignal(output.signalNumber);
  }
  staged.clear();
}

void DiscardStagedOutputs() {
  for (StagedOutput& output : Staged()) RemoveTemporary(output);
  Staged().clear();
}

}  // namespace cw::cordwain
