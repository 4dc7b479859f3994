/*
 * Judges the answers given before a run, and the names its areas will get, against the host's file
 * system and against what SILT accepts. A refusal comes back as an AnswerProblem with a sentence
 * and an error code, or as a plain reason; milder findings come back as warning texts. An empty
 * result means there is nothing to object to. Showing the text is left to the caller, except that
 * the WarnAbout functions print it and StopOnNamesTooLong hands it to RunErrorSaying. The checks
 * of SILT's own rules answer empty unless ctlVersion is 3.
 */
#include "generator/answer_checks.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "generator/area_writer.h"
#include "generator/bad_dirs.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/output_lock.h"
#include "support/dos_path.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// SILT reads a FileArea line into a 120-byte buffer: "   Desc     " and 108 characters
// no longer fit with the line end.
constexpr std::size_t kSiltDescriptionLimit = 108;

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
  // Spaces before the mark go too: "Games ; old" is reported as keeping "Games", and a text that
  // begins with ";" as keeping "".
  std::string kept(text.substr(0, cut));
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return "cuts " + std::string(what) + " at \"" + text[cut] + "\" (it keeps \"" + kept + "\")";
}

}  // namespace

// Anything but a letter and a colon gets no objection here, so an empty answer does not prove that
// the drive was well formed.
AnswerProblem CdDriveProblem(std::string_view drive) {
  if (drive.size() != 2 || drive[1] != ':') return {};
  char letter = UpCase(drive[0]);
  if (letter < 'A' || letter > 'Z') return {};
  if (std::string reason = UnmappedDriveReason(drive); !reason.empty()) return {reason, kPathNotFound};
  std::string root = host::DriveRootPath(letter);
  HostPathFacts f = ProbeHostPath(root);
  std::string variable = std::string("DOS_DRIVE_") + letter;
  if (!f.exists) return {variable + " names " + root + ", which does not exist", kPathNotFound};
  if (f.isPlainFile) {
    // An image is read only when its drive is first used: its root is read here, so
    // that an image that cannot be read at all is said at its question.
    std::string failure = host::ImageDriveFailure(letter);
    // The image file is there but its contents cannot be read, hence a disk error where the other
    // refusals say that the path was not found.
    if (!failure.empty()) return {failure, kDiskReadError};
    return {};
  }
  // What is left exists but is neither file nor directory, such as a device or a socket.
  if (!f.isDirectory) {
    return {variable + " names " + root + ", which is neither a directory nor a CD image", kPathNotFound};
  }
  return {};
}

namespace {

// The host's root, and the file systems of the kernel's own: never a place for a run's
// files, however the name was reached.
bool IsSystemPlace(const std::string& hostPath, std::string* what) {
  // The part of the path that exists, with its links resolved, and the rest as spelt.
  std::string existing = hostPath, rest;
  char buffer[PATH_MAX];
  // realpath fails on a path that does not exist yet, so the last component moves to `rest` until
  // the remainder resolves. With /tmp/link pointing to /proc, "/tmp/link/new/sub" takes two
  // rounds: `rest` becomes "/new/sub", `existing` resolves to "/proc", and the joined path is
  // "/proc/new/sub".
  while (realpath(existing.c_str(), buffer) == nullptr) {
    std::size_t cut = existing.find_last_of('/');
    // A relative name of which no part exists ends here; without this the loop would have nothing
    // left to shorten.
    if (cut == std::string::npos) return false;
    rest = existing.substr(cut) + rest;
    // A cut at 0 would leave an empty text, which realpath refuses, so the root itself is tried
    // next.
    existing = cut == 0 ? "/" : existing.substr(0, cut);
  }
  std::string real = buffer;
  // `rest` brings its own leading slash; keeping the root's would give "//new", and the
  // comparisons below would miss a match.
  if (real == "/") real.clear();
  real += rest;
  while (!real.empty() && real.back() == '/') real.pop_back();
  if (real.empty()) {
    *what = "it is the host's root directory /";
    return true;
  }
  for (const char* system : {"/proc", "/sys", "/dev"}) {
    std::string place = system;
    // The added slash keeps a sibling such as "/device" from being taken for a place inside
    // "/dev".
    if (real == place || real.starts_with(place + "/")) {
      *what = "it lies in " + place + ", a file system of the kernel's own";
      return true;
    }
  }
  return false;
}

// The drive a DOS name is on: its own letter, or the current drive's.
char DriveOf(std::string_view name) {
  host::DosPathText text = host::ClassifyDosPath(name);
  switch (text.start) {
    case host::PathStart::kDriveRoot:
    case host::PathStart::kDriveCurrent:
      return UpCase(text.drive);
    case host::PathStart::kCurrentDriveRoot:
    case host::PathStart::kWorkingDirectory:
      return host::CurrentDrive();
    case host::PathStart::kHostRoot:
      // A host path is on no DOS drive; the 0 makes the caller leave out its CD image test.
      return 0;
  }
  return 0;
}

}  // namespace

// The first problem found is the answer. The drive is looked at before the path is mapped, and the
// lock comes last, once the directory itself has passed.
AnswerProblem OutputDirectoryProblem(const ShortString& outputDir) {
  std::string dir = outputDir.str();
  // The length test keeps a lone "\", which would otherwise become an empty name.
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  const std::string lead = "the output directory " + outputDir.str() + " cannot be used: ";
  if (std::string reason = UnmappedDriveReason(dir); !reason.empty()) return {lead + reason, kPathNotFound};
  if (char letter = DriveOf(dir)) {
    std::string root = host::DriveRootPath(letter);
    if (!root.empty() && ProbeHostPath(root).isPlainFile) {
      return {lead + "drive " + std::string(1, letter) + ": is the CD image " + root + ", which is never written",
              kAccessDenied};
    }
  }
  host::HostPath mapped = host::MapPath(dir);
  std::string what;
  if (mapped.code == 0 && IsSystemPlace(mapped.path, &what)) return {lead + what, kAccessDenied};
  std::string problem = DirectoryProblem(dir);
  if (!problem.empty()) {
    // A directory on the way that is missing or no directory leaves the name unmapped.
    HostPathFacts f = mapped.code == 0 ? ProbeHostPath(mapped.path) : HostPathFacts{};
    // A plain file where the directory should be gives kPathNotFound and a true flag; an existing
    // directory with some other problem gives kAccessDenied and false.
    bool inTheWay = mapped.code != 0 || !f.blocked.empty() || (f.exists && !f.isDirectory);
    return {lead + problem, inTheWay ? kPathNotFound : kAccessDenied, inTheWay};
  }
  if (mapped.code == 0) {
    // Zero means that nobody holds the lock. A negative holder still counts as another run, but
    // has no process number to show.
    if (long holder = OtherRunHoldingLock(mapped.path); holder != 0) {
      std::string who = holder > 0 ? "another run of cordwain (process " + std::to_string(holder) + ")"
                                   : "another run of cordwain";
      return {lead + who + " is writing into it", host::kLockViolation};
    }
  }
  return {};
}

std::string ExtraStatementWarning(std::uint8_t ctlVersion, std::string_view statement) {
  if (ctlVersion != 3) return "";
  std::size_t from = statement.find_first_not_of(" \t");
  if (from == std::string_view::npos) return "";
  std::size_t to = statement.find_first_of(" \t", from);
  // The first word alone decides: in "  desc Games" it runs from 2 up to 6 and is "desc". Since
  // `from` was found, the word has at least one character and word[0] exists.
  std::string word(statement.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
  // A comment is left to SILT, which skips it.
  if (word[0] == ';' || word[0] == '%') return "";
  // The statements SILT 3.03 takes inside a FileArea (tried on it, each alone).
  static constexpr std::array<std::string_view, 10> kKnown = {
      "ACS", "Desc", "Description", "Download", "Upload", "FileList", "Type", "Barricade", "MenuName", "Override"};
  // Both sides are put in capitals, so "desc" matches "Desc", while the warning still quotes the
  // word as it was typed.
  std::string upper;
  for (char c : word) upper += UpCase(c);
  for (std::string_view known : kKnown) {
    std::string k;
    for (char c : known) k += UpCase(c);
    if (k == upper) return "";
  }
  return "Warning: SILT 3 knows no \"" + word +
         "\" statement in a FileArea and reports \"Unknown statement\" for every area (it knows ACS, Desc, "
         "Download, Upload, FileList, Type, Barricade, MenuName and Override).";
}

std::string CdTypeDefaults(const ShortString& drive, CdType type) {
  const CdLayout& layout = LayoutOf(type);
  std::string header = layout.headerLines == 0   ? std::string("no header line")
                       : layout.headerLines == 1 ? std::string("1 header line")
                                                 : NumberText(layout.headerLines) + " header lines";
  std::string fields = std::string(layout.fields);
  if (!layout.lastField.empty()) fields += " and " + std::string(layout.lastField);
  return "The defaults: the master list " + drive.str() + std::string(layout.defaultList) + ", " + header + ", " +
         std::string(layout.formName) + " " + fields + ".";
}

// Reads the directory field out of the lines about to be skipped, the way the layout would, and
// warns when the CD has such a directory. A list that cannot be opened or read gives no warning.
std::string HeaderLooksLikeRecordWarning(const CdSettings& s) {
  if (s.headerLines == 0) return "";
  const CdLayout& layout = LayoutOf(s.cdType);
  TextFile list(s.masterListPath.str());
  list.OpenRead(Io::kUnchecked);
  if (IoResult() != 0) return "";
  // A three-line record names its directory on its second line.
  int lines = layout.form == RecordForm::kThreeLines ? 2 : 1;
  // With three-line records and one header line, the line that would name the directory is not
  // skipped, so there is nothing to judge.
  if (lines > s.headerLines) {
    list.Close(Io::kUnchecked);
    IoResult();
    return "";
  }
  ShortString first = list.ReadLine(Io::kUnchecked);
  ShortString line = first;
  for (int i = 1; i < lines; ++i) line = list.ReadLine(Io::kUnchecked);
  list.Close(Io::kUnchecked);
  // The reads and the close are unchecked, so a failure in them is asked for here, before the line
  // is used.
  if (IoResult() != 0) return "";
  std::string field;
  switch (layout.form) {
    case RecordForm::kColumns:
      field = (s.pathOnLeft ? FirstColumn(line, s.secondColumn) : SecondColumn(line, s.secondColumn)).str();
      break;
    case RecordForm::kThreeLines:
      field = line.str();
      break;
    case RecordForm::kCommaSeparated:
      // Without a comma, find gives npos and the whole line is the field.
      field = line.str().substr(0, line.str().find(','));
      break;
  }
  std::size_t from = field.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  // For "  GAMES  " `from` is 2 and the last other character is at 6, so 5 characters are kept.
  field = field.substr(from, field.find_last_not_of(' ') - from + 1);
  if (layout.numberedDirs) field = NightowlDirName(field).str();
  std::string dir = NormalisedDirectory(field).str();
  // The lookup goes without the last character, which is taken to be the separator that ends a
  // normalised directory.
  std::string path = s.cdDrive.str() + dir.substr(0, dir.size() - 1);
  // The root says nothing about the line, as a CD has one anyway, and a plain file of that name is
  // no directory.
  if (dir == "\\" || !NameExists(path) || FileExists(path)) return "";
  return "Warning: the first line of " + s.masterListPath.str() + " is taken as a header line and skipped, but it names "
         "the directory " + s.cdDrive.str() + dir + " of the CD; if it is a record, answer N to \"Accept defaults\" "
         "and give 0 header lines.";
}

// Looks at DirectoryProblem alone; the tests for CD images, system places and another run's lock
// are in OutputDirectoryProblem.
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
  // The "001" is a fixed sample number: the prefix "CD.X" is shown as "CD.X001", whatever the pad
  // size.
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

// Joins the reasons into one clause without "Warning:" or a full stop, which WarnAboutArea adds.
// The name "A.1" with the description "Games;old" gives: SILT refuses "." in an area name and cuts
// the description at ";" (it keeps "Games").
std::string AreaWarning(std::uint8_t ctlVersion, std::string_view areaName, std::string_view description) {
  if (ctlVersion != 3) return "";
  std::string reasons;
  auto add = [&reasons](const std::string& reason) {
    // CommentCut answers "" when it finds no mark, so its result can be passed in untested.
    if (reason.empty()) return;
    reasons += reasons.empty() ? "SILT " : " and ";
    reasons += reason;
  };
  if (areaName.find('.') != std::string_view::npos) add("refuses \".\" in an area name");
  // 107 characters still pass; 108 is the first length refused.
  if (description.size() >= kSiltDescriptionLimit) {
    add("refuses a description of " + std::to_string(kSiltDescriptionLimit) + " characters or more (this one has " +
        std::to_string(description.size()) + ")");
  }
  add(CommentCut("the description", description));
  return reasons;
}

void WarnAboutArea(const CdSettings& s, std::uint16_t areaNumber, const ShortString& description) {
  // The name as the control file has it: tree definitions leave the prefix out.
  std::string name = (s.treeDefs ? std::string() : s.areaPrefix.str()) + AreaNumberText(areaNumber, s.padSize).str();
  std::string warning = AreaWarning(s.ctlVersion, name, description);
  if (!warning.empty()) WarningLine("Warning: area " + name + ": " + warning + ".");
}

void WarnAboutOutputDirectory(const ShortString& outputDir) {
  std::string warning = OutputDirectoryWarning(outputDir);
  if (!warning.empty()) WarningLine(warning);
}

}  // namespace cw::cordwain

namespace cw::cordwain {

std::string CopyNameTooLong(const ShortString& outputDir, std::uint16_t padSize, bool copyLists) {
  if (!copyLists) return "";
  // Area numbers run up to 65535 whatever the start, so five digits are always possible.
  constexpr std::size_t kWidestNumber = 5;
  std::size_t digits = std::max<std::size_t>(padSize, kWidestNumber);
  // The 4 is ".BBS". Nothing is counted for a separator, so outputDir must bring its own. A pad
  // size of 3 still counts as 5 digits, which leaves the directory kShortMax - 9 characters; a pad
  // size of 8 leaves kShortMax - 12.
  std::size_t length = outputDir.size() + digits + 4;
  if (length <= kShortMax) return "";
  // The pad size is blamed only if the same directory would fit with five digits; otherwise a
  // smaller pad size would not help, and the directory is named.
  std::string answer = padSize > kWidestNumber && outputDir.size() + kWidestNumber + 4 <= kShortMax
                           ? "the area number pad size " + NumberText(padSize)
                           : "the output directory " + outputDir.str();
  return answer + " makes the names of the list copies " + NumberText(static_cast<std::int32_t>(length)) +
         " characters long (the directory, a " + NumberText(static_cast<std::int32_t>(digits)) +
         "-digit area number and \".BBS\"), but a name holds " + NumberText(kShortMax) +
         "; they would be cut and run into one another";
}

void StopOnNamesTooLong(const CdSettings& s) {
  std::string reason = CopyNameTooLong(s.outputDir, s.padSize, s.copyLists);
  if (!reason.empty()) RunErrorSaying(reason, kPathNotFound);
}

}  // namespace cw::cordwain
