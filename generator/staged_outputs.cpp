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
#include "support/short_string.h"

namespace cw::cordwain {
namespace {

// Where staged outputs are made: a directory, as the run names it and on the host. A run
// has one or two; its outputs refer to them by number.
struct StagingDir {
  std::string dir;      // DOS, with its separator: 'E:\CDROM\'
  std::string hostDir;  // its host path, without a separator at the end
};

std::vector<StagingDir>& StagingDirs() {
  static auto* dirs = new std::vector<StagingDir>;  // used by the exit action, to the very end
  return *dirs;
}

// One staged output. A run keeps one for each of up to 65,000 areas until its commit, so
// only the parts that differ are kept: the final name's leaf, the temporary name's
// number and the directory's number.
struct StagedOutput {
  std::string leaf;           // the final name's last component: 'FILEAREA.CTL'
  std::uint32_t number = 0;   // of its temporary name ('.cordwain-%08X.tmp')
  std::uint32_t dir = 0;      // in StagingDirs()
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

// The outputs put in place, by their leaves in the output directory (Place().dir), in
// the order made, each once.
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
std::string TemporaryLeaf(std::uint32_t number) {
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, ".cordwain-%08X.tmp", static_cast<unsigned>(number));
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

// DOS cannot delete a directory, a device or a read-only file, so neither could the
// run replace one by its output.
bool RefusedAsFinalName(const std::string& final) {
  SearchRecord rec;
  FindFirstEntry(final, kAttrAnyEntry, rec);
  bool refused = LastFindError() == 0 && (rec.attribute & (kAttrDirectory | kAttrSystem | kAttrReadOnly)) != 0;
  EndFind(rec);
  return refused;
}

std::string HostJoin(const std::string& dir, std::string_view leaf) {
  std::string r = dir;
  if (r.empty() || r.back() != '/') r += '/';
  return r.append(leaf);
}

/// The number in StagingDirs() of directory `dir` (DOS) at host path `hostDir`.
std::uint32_t StagingDirNumber(const std::string& dir, const std::string& hostDir) {
  std::vector<StagingDir>& dirs = StagingDirs();
  for (std::size_t i = dirs.size(); i-- > 0;) {
    if (dirs[i].dir == dir && dirs[i].hostDir == hostDir) return static_cast<std::uint32_t>(i);
  }
  dirs.push_back({dir, hostDir});
  return static_cast<std::uint32_t>(dirs.size() - 1);
}

const StagingDir& DirOf(const StagedOutput& output) { return StagingDirs()[output.dir]; }
std::string FinalName(const StagedOutput& output) { return DirOf(output).dir + output.leaf; }
std::string HostTemporary(const StagedOutput& output) {
  return HostJoin(DirOf(output).hostDir, TemporaryLeaf(output.number));
}

void Forget(StagedOutput& output) {
  host::KeepOnSignal(output.signalNumber);
  host::RemoveMadeFile(HostTemporary(output));  // gone already when its creation was undone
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
  const std::size_t cut = LeafStart(final);
  const std::string dir = final.substr(0, cut);
  const std::string& hostDir = HostDirectoryOf(dir);
  std::vector<StagedOutput>& staged = Staged();
  int code = 0;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::uint32_t number = NextTemporaryNumber();
    std::string leaf = TemporaryLeaf(number);
    if (hostDir.empty()) {
      // No host directory to make it in: the DOS name's own look-up gives the failure.
      code = host::CreateNewFile(dir + leaf, fd);
      if (code != 0) return code;
      std::string made = host::MapPath(dir + leaf).path;
      std::size_t slash = made.find_last_of('/');
      std::string madeDir = slash == std::string::npos ? "." : slash == 0 ? "/" : made.substr(0, slash);
      staged.push_back({final.substr(cut), number, StagingDirNumber(dir, madeDir), 0});
      staged.back().signalNumber = host::RemoveMadeFileOnSignal(madeDir, leaf);
      return 0;
    }
    staged.push_back({final.substr(cut), number, StagingDirNumber(dir, hostDir), 0});
    StagedOutput& output = staged.back();
    output.signalNumber = host::RemoveMadeFileOnSignal(hostDir, leaf);
    code = host::CreateNewFileAt(HostJoin(hostDir, leaf), fd);
    if (code == 0) return 0;
    // Not made: nothing of this run is at that name, and nothing there is removed.
    host::KeepOnSignal(output.signalNumber);
    bool taken = code == kAccessDenied && host::NameTaken(dir + leaf);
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

/// A record written into a new staged file for `final` as it is made, a block at a
/// time: a commit's record of 65,000 outputs is not held whole. Its failures are noted
/// under `final`; `Finish` gives the program code.
class StagedRecord {
 public:
  explicit StagedRecord(std::string final) : final_(std::move(final)) {
    code_ = MakeStagedFile(final_, &fd_);
    if (code_ != 0) NoteFailure(FileOperation::kCreate, final_, code_, errno);
  }
  StagedRecord(const StagedRecord&) = delete;
  StagedRecord& operator=(const StagedRecord&) = delete;
  ~StagedRecord() {
    if (fd_ >= 0) host::CloseFile(fd_);
  }

  void Add(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) WriteOut();
  }
  void AddLine(std::string_view first, std::string_view second = {}) {
    buffer_.append(first);
    if (!second.empty()) buffer_.append("\t").append(second);
    Add("\r\n");
  }

  int Finish() {
    WriteOut();
    if (fd_ < 0) return code_;
    int closed = host::CloseFile(fd_);
    fd_ = -1;
    if (code_ == 0 && closed != 0) {
      code_ = closed;
      NoteFailure(FileOperation::kClose, final_, code_, errno);
    }
    return code_;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  void WriteOut() {
    if (code_ == 0 && !buffer_.empty()) {
      code_ = host::WriteBytes(fd_, buffer_.data(), buffer_.size());
      if (code_ != 0) NoteFailure(FileOperation::kWrite, final_, code_, errno);
    }
    buffer_.clear();
  }

  std::string final_;
  std::string buffer_;
  int fd_ = -1;
  int code_ = 0;
};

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
    if ((e.attribute & kAttrDirectory) != 0 || made.count(UpCased(e.name)) != 0) continue;
    std::string upper = UpCased(e.name);
    for (const OutputRow& row : kRunOutputs) {
      std::string pattern = UpCased(row.name);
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
  // Seen afresh: an earlier run in this process may have left its listing trusted.
  host::ListAgain(dosDir);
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
  // The lock keeps every other run out, so the run's look-ups there (one for each output
  // it makes) need not look at the disk first; the commit lists it again and looks at
  // every final name before it replaces one.
  host::TrustListingOf(dosDir);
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

namespace {

/// The case-blind order of two names: 'a' and 'A' are one.
bool CaselessLess(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(UpCase(a[i]));
    auto y = static_cast<unsigned char>(UpCase(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
bool CaselessSame(std::string_view a, std::string_view b) { return EqualsIgnoringCase(a, b); }

/// The staged outputs in final-name order, case-blind (a directory's DOS name first,
/// then the leaf), and within one final name in the order made: each run of equal names
/// starts with the one the outputs record lists and ends with the one put in place.
std::vector<std::uint32_t> ByFinalName(const std::vector<StagedOutput>& staged) {
  std::vector<std::uint32_t> order(staged.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const StagedOutput& x = staged[a];
    const StagedOutput& y = staged[b];
    if (x.dir != y.dir && !CaselessSame(DirOf(x).dir, DirOf(y).dir)) return CaselessLess(DirOf(x).dir, DirOf(y).dir);
    return CaselessLess(x.leaf, y.leaf);
  });
  return order;
}

bool SameFinalName(const StagedOutput& x, const StagedOutput& y) {
  return CaselessSame(x.leaf, y.leaf) && (x.dir == y.dir || CaselessSame(DirOf(x).dir, DirOf(y).dir));
}

/// Upper-cased and sorted, for a look-up by binary search.
std::vector<std::string> SortedUpper(std::vector<std::string> names) {
  for (std::string& name : names) name = UpCased(name);
  std::sort(names.begin(), names.end());
  return names;
}

bool Holds(const std::vector<std::string>& sortedUpper, std::string_view name) {
  return std::binary_search(sortedUpper.begin(), sortedUpper.end(), UpCased(name));
}

// Where an output is put: the host name looked up for it before any is replaced. The
// directory is one of very few, so it is kept once.
struct Target {
  std::uint32_t parent = 0;  // in the commit's list of host directories
  std::string last;
};

}  // namespace

void CommitStagedOutputs(const Site& where) {
  CheckIo(where);
  std::vector<StagedOutput>& staged = Staged();
  OutputPlace& place = Place();
  // Outputs made by a program that took over no directory (a test of the writers) are
  // committed where they are, each commit adding to the record of the ones before.
  if (!place.takenOver && staged.empty()) return;
  if (!place.takenOver) {
    const std::string& dir = DirOf(staged.front()).dir;
    if (dir != place.dir) Committed().clear();
    place.dir = dir;
    place.hostDir = HostDirectoryOf(place.dir);
    place.earlier = ReadRecord(place.dir, kOutputsRecordName);
  }
  const std::string dir = place.dir;
  std::vector<std::string>& committed = Committed();

  // Each final name once: the first made is the one the outputs record lists, the last
  // made is the one put in place.
  std::vector<bool> listedHere(staged.size(), false), putInPlace(staged.size(), false);
  {
    std::vector<std::uint32_t> byName = ByFinalName(staged);
    for (std::size_t k = 0; k < byName.size();) {
      std::size_t end = k + 1;
      while (end < byName.size() && SameFinalName(staged[byName[k]], staged[byName[end]])) ++end;
      listedHere[byName[k]] = true;
      putInPlace[byName[end - 1]] = true;
      k = end;
    }
  }

  // What earlier runs made here and this one does not: removed when recorded, else only named.
  std::vector<std::string> made = committed;
  made.reserve(committed.size() + staged.size());
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (listedHere[i]) made.push_back(staged[i].leaf);
  }
  made = SortedUpper(std::move(made));
  EarlierRunFiles& earlier = EarlierFiles();
  earlier = EarlierRunFiles{};
  earlier.recorded = place.earlier.found;
  std::vector<std::string> leftovers;
  if (place.earlier.found) {
    std::unordered_set<std::string> listed;
    for (const std::string& name : place.earlier.outputs) {
      std::string upper = UpCased(name);
      if (!Holds(made, upper) && upper != kLockFileName && upper != kOutputsRecordName && listed.insert(upper).second) {
        leftovers.push_back(name);
      }
    }
  } else if (place.takenOver) {
    for (const std::string& name : place.unrecorded) {
      if (!Holds(made, name)) earlier.left.push_back(name);
    }
  } else {
    std::unordered_set<std::string> madeSet(made.begin(), made.end());
    earlier.left = OutputTableNamesIn(dir, madeSet);
  }
  made.clear();
  made.shrink_to_fit();

  // The outputs record, staged like the outputs and put in place as the last of them.
  const std::string outputsName = dir + kOutputsRecordName;
  {
    StagedRecord outputs(outputsName);
    outputs.Add("% Cordwain " CORDWAIN_VERSION_TEXT ": the files the last run wrote into this directory\r\n");
    std::vector<std::string> before = SortedUpper(committed);
    before.erase(std::unique(before.begin(), before.end()), before.end());
    std::vector<std::string> listed;
    for (const std::string& name : committed) {
      std::string upper = UpCased(name);
      if (std::find(listed.begin(), listed.end(), upper) != listed.end()) continue;
      listed.push_back(upper);  // an earlier commit's names: a test's few
      outputs.AddLine(name);
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
      if (listedHere[i] && !Holds(before, staged[i].leaf)) outputs.AddLine(staged[i].leaf);
    }
    if (int code = outputs.Finish()) RunError(code, where);
  }
  // The outputs record itself, made last, is put in place over any earlier file made
  // for its name.
  for (std::size_t i = 0; i + 1 < staged.size(); ++i) {
    if (staged[i].dir == staged.back().dir && CaselessSame(staged[i].leaf, kOutputsRecordName)) putInPlace[i] = false;
  }
  listedHere.push_back(true);
  putInPlace.push_back(true);

  // Each final name looked at before any is replaced, in a fresh listing of the
  // directory: what another program put there during the run is seen.
  host::ListAgain(dir);
  std::vector<std::string> parents;
  std::vector<Target> targets;
  targets.reserve(putInPlace.size());
  for (std::size_t i = 0; i < putInPlace.size(); ++i) {
    if (!putInPlace[i]) continue;
    std::string final = FinalName(staged[i]);
    host::OutputName name = host::LookUpOutputName(final);
    if (name.code != 0) {
      NoteFailure(FileOperation::kCreate, final, name.code, 0);
      RunError(name.code, where);
    }
    std::size_t p = 0;
    while (p < parents.size() && parents[p] != name.parent) ++p;
    if (p == parents.size()) parents.push_back(std::move(name.parent));
    targets.push_back({static_cast<std::uint32_t>(p), std::move(name.last)});
  }
  const std::string commitName = dir + kCommitRecordName;
  host::OutputName commitTarget = host::LookUpOutputName(commitName);
  if (commitTarget.code != 0) {
    NoteFailure(FileOperation::kCreate, commitName, commitTarget.code, 0);
    RunError(commitTarget.code, where);
  }

  // 1. The commit record: which temporary file becomes which output, and what goes.
  {
    StagedRecord commit(commitName);
    commit.Add("% Cordwain " CORDWAIN_VERSION_TEXT ": a commit of outputs; the next run finishes it\r\n");
    for (std::size_t i = 0; i < putInPlace.size(); ++i) {
      if (putInPlace[i]) commit.AddLine(TemporaryLeaf(staged[i].number), staged[i].leaf);
    }
    for (const std::string& name : leftovers) commit.AddLine(name, kRemovedMark);
    if (int code = commit.Finish()) RunError(code, where);
  }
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
  if (int code = host::RenameMadeFile(HostTemporary(commitFile), commitTarget)) {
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
  std::vector<std::string> before = SortedUpper(committed);
  std::size_t next = 0;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    StagedOutput& output = staged[i];
    if (putInPlace[i]) {
      const Target& target = targets[next++];
      host::OutputName to;
      to.parent = parents[target.parent];
      to.last = target.last;
      to.path = HostJoin(to.parent, to.last);
      if (int code = host::RenameMadeFileUnnoted(HostTemporary(output), to)) {
        for (std::size_t k = i; k < staged.size(); ++k) host::KeepOnSignal(staged[k].signalNumber);
        std::string final = FinalName(output);
        staged.clear();
        host::ListAgain(dir);
        NoteFailure(FileOperation::kCreate, final, code, errno);
        host::ReleaseSignals();
        RunError(code, where);
      }
      if (!Holds(before, output.leaf) && !CaselessSame(output.leaf, kOutputsRecordName)) {
        committed.push_back(output.leaf);
      }
      if (next == 1) Reached(CommitStep::kFirstRenamed);
    } else {
      host::RemoveMadeFile(HostTemporary(output));
    }
    host::KeepOnSignal(output.signalNumber);
  }
  staged.clear();
  // Listed again at its next use, rather than each rename entered into its index.
  host::ListAgain(dir);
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
  place.earlier.outputs = committed;
}

void DiscardStagedOutputs() {
  for (StagedOutput& output : Staged()) Forget(output);
  Staged().clear();
}

std::vector<std::string> CommittedOutputs() {
  std::vector<std::string> names;
  names.reserve(Committed().size());
  for (const std::string& leaf : Committed()) names.push_back(Place().dir + leaf);
  return names;
}

const EarlierRunFiles& FilesOfEarlierRuns() { return EarlierFiles(); }

}  // namespace cw::cordwain
