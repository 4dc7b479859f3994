#include "generator/staged_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_set>

#include "generator/output_table.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/paths.h"

namespace cw::cordwain {
namespace {

struct StagedOutput {
  std::string final;          // as the run names it: 'E:\CDROM\FILEAREA.CTL'
  std::string temporary;      // its temporary name beside it, as a DOS name
  std::string hostTemporary;  // the same on the host, known when it is made
  std::size_t signalNumber = 0;
};

std::vector<StagedOutput>& Staged() {
  static auto* staged = new std::vector<StagedOutput>;  // used by the exit action, to the very end
  return *staged;
}

// A record read from the output directory: the outputs record (CORDWAIN.OUT: names) or
// the commit record (the moves of a commit, and the names it removes).
struct Record {
  bool found = false;
  std::vector<std::string> outputs;                        // leaf names
  std::vector<std::string> removed;                        // names removed by the commit
  std::vector<std::pair<std::string, std::string>> moves;  // temporary leaf, output leaf
};

struct OutputPlace {
  std::string dir;      // DOS, with its separator: 'E:\CDROM\'
  std::string hostDir;  // its host path
  Record earlier;  // the outputs record found there
  // Without a record: the names there of the output table, as found before this run
  // made any file there.
  std::vector<std::string> unrecorded;
  bool takenOver = false;
};

OutputPlace& Place() {
  static auto* place = new OutputPlace;
  return *place;
}

std::vector<std::string>& Committed() {
  static auto* committed = new std::vector<std::string>;
  return *committed;
}

EarlierRunFiles& EarlierFiles() {
  static auto* files = new EarlierRunFiles;
  return *files;
}

// Names tried for one output before its creation counts as failed: each one found taken
// (left by a run that was killed, or planted) costs a look-up only.
constexpr int kTemporaryNameTries = 1000;
constexpr std::string_view kTemporaryPrefix = ".cordwain-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryLength = 10 + 8 + 4;

// The number in the next temporary name. The first is drawn at random, so that the
// names of two runs (one killed, the next) do not follow each other.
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

std::size_t LeafStart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  return cut == std::string_view::npos ? 0 : cut + 1;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

bool IsTemporaryLeaf(std::string_view leaf) {
  if (leaf.size() != kTemporaryLength || leaf.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      leaf.substr(leaf.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return false;
  }
  for (char c : leaf.substr(kTemporaryPrefix.size(), 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A dot name is hidden in the find operations' terms, so that a plain-file search of the
// directory while the run goes on never lists it; eight hex digits keep it one short
// component whatever the final name's length.
std::string TemporaryLeaf() {
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, ".cordwain-%08X.tmp", static_cast<unsigned>(NextTemporaryNumber()));
  return leaf;
}

/// The host path of directory `dir` (DOS, with its separator), looked up once per
/// directory: the staged files are made there under names the run picks itself. ""
/// when the directory cannot be mapped (the files are then made by their DOS names,
/// whose failure says why).
const std::string& HostDirectoryOf(const std::string& dir) {
  static auto* last = new std::pair<std::string, std::string>;
  // Keyed by the drive's root too: a process that maps the drive anew (the tests) gets
  // the directory of the new mapping.
  std::string key = dir;
  if (dir.size() >= 2 && dir[1] == ':') key += '\n' + host::DriveRootPath(dir[0]);
  if (last->first != key || last->second.empty()) {
    last->first = key;
    host::HostPath mapped = host::MapPath(dir.empty() ? "." : dir);
    last->second = mapped.code == 0 ? mapped.path : std::string();
    if (last->second.size() > 1 && last->second.back() == '/') last->second.pop_back();
  }
  return last->second;
}

std::string HostJoin(const std::string& dir, std::string_view leaf) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  return r.append(leaf);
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

void Forget(StagedOutput& output) {
  host::KeepOnSignal(output.signalNumber);
  host::RemoveMadeFile(output.hostTemporary);  // gone already when its creation was undone
}

/// Makes a new temporary file for the output `final`, registered (for the exit action
/// and a signal) before it is made, so that no way out leaves it behind; gives the host
/// code and the descriptor. The entry stays in `Staged()` only when the file was made.
int MakeStagedFile(const std::string& final, int* fd) {
  static bool exitActionInstalled = false;
  if (!exitActionInstalled) {
    InstallExitAction(DiscardStagedOutputs);
    exitActionInstalled = true;
  }
  const std::string dir = final.substr(0, LeafStart(final));
  const std::string& hostDir = HostDirectoryOf(dir);
  std::vector<StagedOutput>& staged = Staged();
  int code = 0;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string leaf = TemporaryLeaf();
    if (hostDir.empty()) {
      // No host directory to make it in: the DOS name's own look-up gives the failure.
      staged.push_back({final, dir + leaf, std::string(), 0});
      code = host::CreateNewFile(staged.back().temporary, fd);
      if (code == 0) {
        staged.back().hostTemporary = host::MapPath(staged.back().temporary).path;
        staged.back().signalNumber = host::RemoveHostFileOnSignal(staged.back().hostTemporary);
        return 0;
      }
      staged.pop_back();
      return code;
    }
    staged.push_back({final, dir + leaf, HostJoin(hostDir, leaf), 0});
    StagedOutput& output = staged.back();
    output.signalNumber = host::RemoveHostFileOnSignal(output.hostTemporary);
    code = host::CreateNewFileAt(output.hostTemporary, fd);
    if (code == 0) return 0;
    // Not made: nothing of this run is at that name, and nothing there is removed.
    host::KeepOnSignal(output.signalNumber);
    bool taken = code == kAccessDenied && host::NameTaken(output.temporary);
    staged.pop_back();
    if (!taken) return code;
  }
  return code;
}

// Both records are CR LF lines, '%' starting a comment. The outputs record holds one
// name a line. The commit record holds, a line each, the temporary name of a staged
// file, a tab and the name it is put in place as; or a name, a tab and "removed" for a
// file of an earlier run that the commit removes.
constexpr const char* kCommitRecordName = ".cordwain-commit";
constexpr std::string_view kRemovedMark = "removed";
constexpr std::size_t kLongestRecord = 16u << 20;

/// True for a name a record may hold: one component of the output directory.
bool PlainLeaf(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  }
  return true;
}

/// Reads record `name` in directory `dir`; one that cannot be read counts as none.
Record ReadRecord(const std::string& dir, const char* name) {
  Record record;
  int fd = -1;
  if (host::OpenRead(dir + name, &fd) != 0) return record;
  std::string text;
  char buffer[16384];
  bool readable = true;
  for (;;) {
    long n = host::ReadBytes(fd, buffer, sizeof buffer);
    if (n <= 0) {
      readable = n == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    // No run writes more than this (65,535 areas of names of some 20 bytes): a bigger
    // file at the name is no record of ours, and is not read on.
    if (text.size() > kLongestRecord) {
      readable = false;
      break;
    }
  }
  host::CloseFile(fd);
  if (!readable) return record;
  record.found = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '%') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      if (PlainLeaf(line)) record.outputs.emplace_back(line);
      continue;
    }
    std::string_view first = line.substr(0, tab), second = line.substr(tab + 1);
    if (second == kRemovedMark && PlainLeaf(first)) record.removed.emplace_back(first);
    else if (IsTemporaryLeaf(first) && PlainLeaf(second)) record.moves.emplace_back(first, second);
  }
  return record;
}

/// Writes `text` into a new staged file for `final`; gives the program code, with the
/// failure noted under `final`.
int WriteStagedText(const std::string& final, const std::string& text) {
  int fd = -1;
  int code = MakeStagedFile(final, &fd);
  if (code != 0) {
    NoteFailure(FileOperation::kCreate, final, code, errno);
    return code;
  }
  code = host::WriteBytes(fd, text.data(), text.size());
  int err = errno;
  int closed = host::CloseFile(fd);
  if (code != 0) {
    NoteFailure(FileOperation::kWrite, final, code, err);
  } else if (closed != 0) {
    code = closed;
    NoteFailure(FileOperation::kClose, final, code, errno);
  }
  return code;
}

/// The hidden temporary files in directory `dir`, as named on disk.
std::vector<std::string> TemporariesIn(const std::string& dir) {
  std::vector<host::DirEntry> entries;
  std::vector<std::string> names;
  // The pattern lets only these names through, so that no other file is looked at.
  if (host::FindEntries(dir + ".cordwain-*.tmp", kAttrHidden | kAttrReadOnly | kAttrArchive | kAttrSystem, &entries) != 0) {
    return names;
  }
  for (const host::DirEntry& e : entries) {
    if (IsTemporaryLeaf(e.name) && (e.attribute & kAttrDirectory) == 0) names.push_back(e.name);
  }
  return names;
}

/// The names, with `made` (upper case) left out, that match a row of the output table:
/// outputs of an older build that kept no record.
std::vector<std::string> OutputTableNamesIn(const std::string& dir, const std::unordered_set<std::string>& made) {
  std::vector<host::DirEntry> entries;
  std::vector<std::string> names;
  if (host::FindEntries(dir + "*", kAttrReadOnly | kAttrArchive, &entries) != 0) return names;
  for (const host::DirEntry& e : entries) {
    if ((e.attribute & kAttrDirectory) != 0 || made.count(Upper(e.name)) != 0) continue;
    std::string upper = Upper(e.name);
    for (const OutputRow& row : kRunOutputs) {
      std::string pattern = Upper(row.name);
      bool matches = upper == pattern;
      if (!matches && pattern[0] == '*') {
        std::string_view suffix = std::string_view(pattern).substr(1);
        std::string_view stem = std::string_view(upper).substr(0, upper.size() > suffix.size() ? upper.size() - suffix.size() : 0);
        matches = !stem.empty() && std::string_view(upper).substr(stem.size()) == suffix;
        // A copy's stem is an area number; other .BBS files are MECCA's, not ours.
        if (matches && row.output == RunOutput::kAreaCopy) {
          for (char c : stem) matches = matches && c >= '0' && c <= '9';
        }
      }
      if (matches) {
        names.push_back(e.name);
        break;
      }
    }
  }
  return names;
}

void Say(const std::string& line) {
  TextFile& console = ConsoleOut();
  if (!console.AtLineStart()) console.Write("\r\n", Io::kUnchecked);
  console.WriteLine(line, Io::kUnchecked);
}

void Reached(CommitStep step) { host::ReachedStep(static_cast<int>(step)); }

}  // namespace

void TakeOverOutputDirectory(const std::string& dosDir) {
  OutputPlace& place = Place();
  place.dir = dosDir;
  place.hostDir = HostDirectoryOf(dosDir);
  place.takenOver = true;
  Committed().clear();  // a run's start: nothing of it is in place yet
  std::vector<std::string> temporaries = TemporariesIn(dosDir);
  std::unordered_set<std::string> present(temporaries.begin(), temporaries.end());

  // A commit record is a commit that was cut short after it was in place: the outputs
  // it names are the result of that run, and go in now.
  Record commit = ReadRecord(dosDir, kCommitRecordName);
  if (commit.found) {
    std::size_t moved = 0, unmoved = 0;
    host::HoldSignals();
    for (const auto& [temporary, name] : commit.moves) {
      if (present.erase(temporary) == 0) continue;  // in place before the run was stopped
      host::OutputName to = host::LookUpOutputName(dosDir + name);
      if (host::RenameMadeFile(HostJoin(place.hostDir, temporary), to) == 0) ++moved;
      else ++unmoved;
    }
    for (const std::string& name : commit.removed) host::RemoveFile(dosDir + name);
    host::FlushDirectory(dosDir);
    host::RemoveFile(dosDir + kCommitRecordName);
    host::FlushDirectory(dosDir);
    host::ReleaseSignals();
    if (moved + unmoved > 0) {
      std::string line = "cordwain: the run before was stopped while it put its outputs into " + dosDir +
                         "; its commit is finished now (" + std::to_string(moved) +
                         (moved == 1 ? " file" : " files") + " put in place";
      if (unmoved > 0) line += ", " + std::to_string(unmoved) + " could not be";
      Say(line + ")");
    }
  }
  place.earlier = ReadRecord(dosDir, kOutputsRecordName);
  place.unrecorded.clear();
  if (!place.earlier.found) place.unrecorded = OutputTableNamesIn(dosDir, {});
  // Whatever temporary file is left belongs to a run that is gone: the lock is ours.
  for (const std::string& temporary : present) host::RemoveFile(dosDir + temporary);
}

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
  int fd = -1;
  int code = MakeStagedFile(final, &fd);
  if (code != 0) {
    if (PendingIoCode() == 0) {
      int err = errno;
      SetPendingIoCode(code);
      NoteFailure(FileOperation::kCreate, final, code, err);
    }
    return;
  }
  // Bound to its final name, the file's failures (a full disk) name the output.
  file.AdoptOutputDescriptor(fd);
}

void CommitStagedOutputs(const Site& where) {
  CheckIo(where);
  std::vector<StagedOutput>& staged = Staged();
  OutputPlace& place = Place();
  // Outputs made by a program that took over no directory (a test of the writers) are
  // committed where they are, each commit adding to the record of the ones before.
  if (!place.takenOver && staged.empty()) return;
  if (!place.takenOver) {
    std::string dir = staged.front().final.substr(0, LeafStart(staged.front().final));
    if (dir != place.dir) Committed().clear();
    place.dir = dir;
    place.hostDir = HostDirectoryOf(place.dir);
    place.earlier = ReadRecord(place.dir, kOutputsRecordName);
  }
  const std::string& dir = place.dir;
  std::vector<std::string>& committed = Committed();

  // What earlier runs made here and this one does not: removed when recorded, else only named.
  std::unordered_set<std::string> made;
  for (const std::string& name : committed) made.insert(Upper(name.substr(LeafStart(name))));
  for (const StagedOutput& output : staged) made.insert(Upper(output.final.substr(LeafStart(output.final))));
  EarlierRunFiles& earlier = EarlierFiles();
  earlier = EarlierRunFiles{};
  earlier.recorded = place.earlier.found;
  std::vector<std::string> leftovers;
  if (place.earlier.found) {
    std::unordered_set<std::string> listed;
    for (const std::string& name : place.earlier.outputs) {
      std::string upper = Upper(name);
      if (made.count(upper) == 0 && upper != kLockFileName && upper != kOutputsRecordName &&
          listed.insert(upper).second) {
        leftovers.push_back(name);
      }
    }
  } else if (place.takenOver) {
    for (const std::string& name : place.unrecorded) {
      if (made.count(Upper(name)) == 0) earlier.left.push_back(name);
    }
  } else {
    earlier.left = OutputTableNamesIn(dir, made);
  }

  // The outputs record, staged like the outputs and put in place as the last of them.
  std::string outputs = "% Cordwain " CORDWAIN_VERSION_TEXT ": the files the last run wrote into this directory\r\n";
  {
    std::unordered_set<std::string> listed;
    for (const std::string& name : committed) {
      if (listed.insert(Upper(name)).second) outputs += name.substr(LeafStart(name)) + "\r\n";
    }
    for (const StagedOutput& output : staged) {
      if (listed.insert(Upper(output.final)).second) outputs += output.final.substr(LeafStart(output.final)) + "\r\n";
    }
  }
  const std::string outputsName = dir + kOutputsRecordName;
  if (int code = WriteStagedText(outputsName, outputs)) RunError(code, where);

  // Each final name once, the last file made for it winning, looked at before any is replaced.
  std::vector<std::size_t> order;
  {
    std::unordered_set<std::string> seen;
    for (std::size_t i = staged.size(); i-- > 0;) {
      if (seen.insert(Upper(staged[i].final)).second) order.push_back(i);
    }
    std::reverse(order.begin(), order.end());
  }
  std::vector<host::OutputName> targets(staged.size());
  for (std::size_t i : order) {
    targets[i] = host::LookUpOutputName(staged[i].final);
    if (targets[i].code == 0) continue;
    NoteFailure(FileOperation::kCreate, staged[i].final, targets[i].code, 0);
    RunError(targets[i].code, where);
  }
  const std::string commitName = dir + kCommitRecordName;
  host::OutputName commitTarget = host::LookUpOutputName(commitName);
  if (commitTarget.code != 0) {
    NoteFailure(FileOperation::kCreate, commitName, commitTarget.code, 0);
    RunError(commitTarget.code, where);
  }

  // 1. The commit record: which temporary file becomes which output, and what goes.
  std::string commit = "% Cordwain " CORDWAIN_VERSION_TEXT ": a commit of outputs; the next run finishes it\r\n";
  for (std::size_t i : order) {
    const StagedOutput& output = staged[i];
    commit += output.temporary.substr(LeafStart(output.temporary)) + "\t" + output.final.substr(LeafStart(output.final)) + "\r\n";
  }
  for (const std::string& name : leftovers) commit += name + "\t" + std::string(kRemovedMark) + "\r\n";
  if (int code = WriteStagedText(commitName, commit)) RunError(code, where);
  StagedOutput commitFile = staged.back();
  Reached(CommitStep::kRecordWritten);

  // 2. Every staged byte on the disk before any name changes.
  if (int code = host::FlushFileSystemOf(dir)) {
    NoteFailure(FileOperation::kClose, commitName, code, errno);
    RunError(code, where);
  }
  Reached(CommitStep::kFlushed);

  // 3. The commit point. From here no signal cuts the commit short, and a failure leaves
  // the temporary files for the next run, which finishes the commit from the record.
  host::HoldSignals();
  if (int code = host::RenameMadeFile(commitFile.hostTemporary, commitTarget)) {
    // Not in place: the earlier outputs stay, and the exit action removes every file.
    NoteFailure(FileOperation::kCreate, commitName, code, errno);
    host::ReleaseSignals();
    RunError(code, where);
  }
  staged.pop_back();
  host::KeepOnSignal(commitFile.signalNumber);
  host::FlushDirectory(dir);
  Reached(CommitStep::kRecordInPlace);

  // 4. The outputs, in the order made; an earlier file made for the same name is dropped.
  std::size_t before = committed.size();
  std::size_t next = 0;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    StagedOutput& output = staged[i];
    if (next < order.size() && order[next] == i) {
      ++next;
      if (int code = host::RenameMadeFile(output.hostTemporary, targets[i])) {
        for (std::size_t k = i; k < staged.size(); ++k) host::KeepOnSignal(staged[k].signalNumber);
        staged.clear();
        NoteFailure(FileOperation::kCreate, output.final, code, errno);
        host::ReleaseSignals();
        RunError(code, where);
      }
      bool known = false;
      for (std::size_t k = 0; k < before && !known; ++k) known = Upper(committed[k]) == Upper(output.final);
      if (!known && Upper(output.final) != Upper(outputsName)) committed.push_back(output.final);
      if (next == 1) Reached(CommitStep::kFirstRenamed);
    } else {
      host::RemoveMadeFile(output.hostTemporary);
    }
    host::KeepOnSignal(output.signalNumber);
  }
  staged.clear();
  Reached(CommitStep::kAllRenamed);
  for (const std::string& name : leftovers) {
    if (host::RemoveFile(dir + name) == 0) earlier.removed.push_back(name);
  }
  Reached(CommitStep::kLeftoversRemoved);
  host::FlushDirectory(dir);
  host::RemoveFile(commitName);
  host::FlushDirectory(dir);
  Reached(CommitStep::kDone);
  host::ReleaseSignals();
  place.earlier.found = true;
  place.earlier.outputs.clear();
  for (const std::string& name : committed) place.earlier.outputs.push_back(name.substr(LeafStart(name)));
}

void DiscardStagedOutputs() {
  for (StagedOutput& output : Staged()) Forget(output);
  Staged().clear();
}

std::vector<std::string> CommittedOutputs() { return Committed(); }

const EarlierRunFiles& FilesOfEarlierRuns() { return EarlierFiles(); }

}  // namespace cw::cordwain
