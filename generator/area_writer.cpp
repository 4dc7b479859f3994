#include "generator/area_writer.h"

#include <optional>

#include "generator/bad_dirs.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/file_list.h"
#include "generator/run_outputs.h"
#include "generator/tree_defs.h"
#include "support/dates.h"
#include "support/paths.h"

namespace cw::cordwain {
namespace {

// The lines go out through PutLine, unchecked: a failure stays pending and the run stops
// at its next checked operation (at the latest the end-of-list test after this area).
// On the console (the preview) CD text is shown with its control bytes made visible.
void WriteExtraLines(TextFile& file, const CdSettings& s) {
  for (std::size_t i = 1; i <= s.extraLineCount && i < s.extraLines.size(); ++i) {
    PutLine(file, "     " + s.extraLines[i].str());
  }
}

// Where a list that the record names itself (nameIsPath false) is looked for. The master
// list comes with the CD, so it may not send the generator to another drive: a list on
// the host's own disks (C: is the host's root) would be copied into the BBS's public
// file lists. A path without a drive is taken on the CD drive, as the sysop ran the
// original from there; a path on another drive is refused like a missing list.
std::optional<std::string> ListOnCd(const ShortString& listPath, const ShortString& cdDrive) {
  std::string_view path = listPath;
  if (!cdDrive.empty() && path.size() >= cdDrive.size() && EqualsIgnoringCase(path.substr(0, cdDrive.size()), cdDrive)) {
    return listPath.str();
  }
  if (path.find(':') != std::string_view::npos) return std::nullopt;
  return cdDrive.str() + listPath.str();
}

}  // namespace

ShortString NormalisedDirectory(std::string_view dirName) {
  // Indexes made on Unix write their folders as 'source/': "/" is a separator too, and
  // a field that ends with one (or two) gets no second one after it.
  std::string dir(dirName);
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  while (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] == '\\') dir.pop_back();
  if (dir.empty() || dir[0] != '\\') dir.insert(dir.begin(), '\\');
  if (dir.back() != '\\') dir += '\\';
  return ShortString(dir);
}

ShortString ListFolder(std::string_view listPath) {
  std::string_view path = listPath;
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::size_t cut = path.find_last_of("\\/");
  return NormalisedDirectory(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1));
}

void WriteControlHeader(TextFile& file, std::string_view note, const CdSettings& s) {
  PutLine(file, "% Cordwain " CORDWAIN_VERSION_TEXT);
  SystemDate today = ReadSystemDate();
  PutLine(file, "% on " + DateToText(today.day, today.month, today.year).str() + " at " + TimeToText(NowMinutes()).str() +
                " for Maximus " + NumberText(s.ctlVersion) + ".xx");
  if (!note.empty()) PutLine(file, "% " + std::string(note));
  PutLine(file, "");
}

bool WriteAreaDefinition(TextFile& file, const MasterRecord& record, std::uint16_t areaNumber,
                         const AreaWriting& how, const CdSettings& s, RunState& run) {
  const ShortString& description = record.description;
  ShortString numberText = AreaNumberText(areaNumber, s.padSize);
  // Without nameIsPath the record names the list file itself: its folder is the area's
  // directory, for the download path, the size lookups and a built list alike.
  ShortString listPath = record.dirName;
  ShortString directory = record.nameIsPath ? NormalisedDirectory(record.dirName) : ListFolder(record.dirName);
  if (record.nameIsPath) listPath = ShortString(s.cdDrive.str() + directory.str() + s.fileListName.str());
  ShortString cdDir(s.cdDrive.str() + directory.str());
  ShortString copyName(OutputPath(s.outputDir, RunOutput::kAreaCopy, numberText));
  bool copying = how.list == ListMode::kCopied || how.list == ListMode::kNamedCopy;
  bool looked = how.list == ListMode::kRead || how.list == ListMode::kCopied;
  FileListFeed feed = how.feedFileList ? FileListFeed::kFed : FileListFeed::kNone;

  bool accepted = true;
  std::optional<std::string> readPath =
      record.nameIsPath ? std::optional(listPath.str()) : ListOnCd(listPath, s.cdDrive);
  if (looked) {
    if (!readPath) {
      accepted = false;
    } else if (how.list == ListMode::kCopied) {
      accepted = ProcessFileList({numberText, cdDir, ShortString(*readPath), description, copyName}, ListCopy::kMade,
                                 feed, s, run);
    } else if (s.makeFileList) {
      // The list is read for FILELIST.TXT and FILELIST.SUM without a copy, so that every
      // listed area's files reach the file list, and an unusable list rejects the area.
      accepted = ProcessFileList({numberText, cdDir, ShortString(*readPath), description, copyName}, ListCopy::kNone,
                                 feed, s, run);
    } else {
      accepted = FileExists(*readPath);
    }
  }

  if (!accepted) {
    // A typo in the master list is told apart from an empty folder (no list was built
    // for a directory that is not there). Asked only here: a usable list needs no test.
    bool noDirectory = readPath && !CdDirectoryExists(cdDir);
    TextFile& console = ConsoleOut();
    console.Write("\r\n", Io::kUnchecked);
    if (noDirectory) {
      console.WriteLine("Directory not found (" + ShownOnConsole(cdDir) + ").", Io::kUnchecked);
    } else {
      console.WriteLine("Bad File list (" + ShownOnConsole(listPath) + ").", Io::kUnchecked);
    }
    LogBadDirectory(run, s.outputDir, numberText, noDirectory ? "No Directory" : "No Files",
                    listPath.str() + "   " + directory.str() + "   " + description.str());
    return false;
  }

  // A list the record names itself was checked on the CD drive: the control file names
  // it with that drive, or the BBS would look for it on its own current drive.
  std::string listReference = copying ? copyName.str() : readPath.value_or(listPath.str());
  if (s.ctlVersion == 2) {
    PutLine(file, "Area " + s.areaPrefix.str() + numberText.str());
    PutLine(file, "     FileAccess " + s.access.str());
    PutLine(file, "     FileInfo   " + description.str());
    PutLine(file, "     DownLoad   " + (how.offline ? s.outputDir.str() : cdDir.str()));
    PutLine(file, "     FileList   " + listReference);
    WriteExtraLines(file, s);
    PutLine(file, "End Area");
  } else {
    PutLine(file, "FileArea " + (s.treeDefs ? std::string() : s.areaPrefix.str()) + numberText.str());
    PutLine(file, "   ACS      " + s.access.str());
    PutLine(file, "   Desc     " + description.str());
    PutLine(file, "   Download " + cdDir.str());
    PutLine(file, "   FileList " + listReference);
    WriteExtraLines(file, s);
    PutLine(file, "End FileArea");
  }
  PutLine(file, "");

  if (how.menuLine) AppendAreaMenuLine(AreaListOutput(run), numberText, description, s);
  return true;
}

void WriteDivisionEnd(TextFile& file, const CdSettings& s) {
  if (s.ctlVersion != 3 || !s.treeDefs) return;
  PutLine(file, "FileDivisionEnd");
  PutLine(file, "");
}

}  // namespace cw::cordwain
