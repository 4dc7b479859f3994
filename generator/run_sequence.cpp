#include "generator/run_sequence.h"

#include <array>
#include <chrono>

#include "generator/answer_checks.h"
#include "generator/area_writer.h"
#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/master_list.h"
#include "generator/output_lock.h"
#include "generator/prompts.h"
#include "generator/run_outputs.h"
#include "generator/staged_outputs.h"
#include "generator/tree_defs.h"
#include "support/dates.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/terminal.h"

namespace cw::cordwain {
namespace {

// A list looked at is read (and copied when the answers say so); one not looked at is
// only named, as the copy when there is one.
ListMode ListModeFor(const CdSettings& s, bool lookedAt) {
  if (lookedAt) return s.copyLists ? ListMode::kCopied : ListMode::kRead;
  return s.copyLists ? ListMode::kNamedCopy : ListMode::kNamed;
}

// Gives the first record (the list may hold none that is an area).
MasterRecord Preview(const CdSettings& s, RunState& run) {
  if (s.makeAreaMenu) run.areaListIsConsole = true;
  MasterRecord first = ReadMasterRecord(run.masterList, s);
  ClearScreen();
  TextFile& console = ConsoleOut();
  if (s.treeDefs) WriteTreeDefinitions(console, false, s);
  // The preview always shows area 1, whatever the start number: it is a sample only.
  WriteAreaDefinition(console, first, 1,
                      {.list = ListModeFor(s, false), .offline = s.ctlMode == 2, .menuLine = s.makeAreaMenu}, s, run);
  WarnAboutOutputDirectory(s.outputDir);
  bool go = ReadYesNo("Continue with these settings");
  WriteSavedAnswers();
  if (!go) {
    console.WriteLine("Aborted", Io::kUnchecked);
    ExitProgram(0);
  }
  return first;
}

// Every FILELIST.TXT box is drawn with the font: without it the run would stop at the
// first box, so it is read before anything is made, and a run that cannot have it
// stops here, saying where it was looked for.
void LoadFontForTheFileList(const CdSettings& s) {
  if (!s.makeFileList) return;
  LoadBannerFontOrStop();
}

// The lines an output made at the run's start begins with, written as soon as it is
// made (before the next output is made, which clears a code a failure left pending).
void WriteOpeningLines(RunOutput output, TextFile& file, const CdSettings& s) {
  switch (output) {
    case RunOutput::kControlFile:
      WriteControlHeader(file, s.ctlMode == 2 ? "For offline ROM" : "For online ROM.", s);
      return;
    case RunOutput::kOfflineControlFile:
      WriteControlHeader(file, "For Offline ROM", s);
      return;
    case RunOutput::kOnlineControlFile:
      WriteControlHeader(file, "For Online ROM", s);
      return;
    case RunOutput::kSummary:
      file.WriteLine("   Area     Name" + std::string(49, ' ') + "Files ");
      file.WriteLine(" " + std::string(76, '='));
      return;
    case RunOutput::kFileList:
    case RunOutput::kAreaList:
    case RunOutput::kBadDirLog:
    case RunOutput::kAreaCopy:
    case RunOutput::kTreeMenu:
    case RunOutput::kBarricade:
      return;
  }
}

// The summary's totals, written when the run's last area is done.
void WriteSummaryTotals(TextFile& summary, const CdSettings& s, const RunState& run) {
  // Bad directories count as areas here: the numbers they used are part of the range.
  auto areas = static_cast<std::uint16_t>(run.areaNumber - s.startNumber + 1);
  SystemDate today = ReadSystemDate();
  summary.WriteLine(" " + std::string(76, '='));
  std::string totals = " ";  // appended: GCC 12 sees a false overlap in `" " + std::string&&`
  totals += NumberText(run.totalFiles) + " Files in " + NumberText(areas) + " areas.";
  summary.WriteLine(totals);
  summary.WriteLine("");
  summary.WriteLine(" Created on " + DateToText(today.day, today.month, today.year).str() + " at " +
                    TimeToText(NowMinutes()).str());
}

void CreateOutputs(const CdSettings& s, RunState& run) {
  const std::string& out = s.outputDir.str();

  // One level only, and a failure (most often: it exists already) is no reason to stop;
  // a directory that really cannot be made shows up when the files are written.
  std::string dir = out.substr(0, out.size() - 1);
  MakeDirectory(dir, Io::kUnchecked);
  IoResult();
  LockOutputDirectory(s.outputDir);

  run.areaListIsConsole = false;
  for (const OutputRow& row : kRunOutputs) {
    if (row.making != Making::kAtRunStart || !IsMade(row, s, run)) continue;
    TextFile& file = run.*row.file;
    file.Bind(OutputPath(s.outputDir, row.output));
    CreateOutput(row.output, file);
    WriteOpeningLines(row.output, file, s);
  }

  if (s.treeDefs) {
    // The closing advice gives the tagger the group that these definitions name.
    run.treeGroupName = WriteTreeDefinitions(run.controlFile, true, s);
    if (s.ctlMode == 3) WriteTreeDefinitions(run.secondControlFile, true, s);
  }
}

void RecordLoop(MasterRecord record, const CdSettings& s, RunState& run) {
  // The reader says whether the record read is an area, the list's last one included.
  // The end test before each record is still made, checked: a failure left pending by
  // the previous area stops the run there, before the next area is shown.
  for (;;) {
    run.masterList.AtEnd();
    if (!record.isArea) break;
    ++run.areaNumber;
    ShowProgressLine("Area " + NumberText(run.areaNumber) + ", " + ShownOnConsole(record.dirName) + ", " +
                     ShownOnConsole(record.description));
    bool written = WriteAreaDefinition(run.controlFile, record, run.areaNumber,
                                       {.list = ListModeFor(s, true),
                                        .offline = s.ctlMode > 1,
                                        .feedFileList = s.makeFileList,
                                        .menuLine = s.makeAreaMenu},
                                       s, run);
    if (written) WarnAboutArea(s, run.areaNumber, record.description);
    ++(written ? run.areasWritten : run.rejectedDirs);
    if (written && s.ctlMode == 3) {
      WriteAreaDefinition(run.secondControlFile, record, run.areaNumber,
                          {.list = ListModeFor(s, false), .feedFileList = s.makeFileList}, s, run);
    }
    record = ReadMasterRecord(run.masterList, s);
  }
}

void CloseOutputs(const CdSettings& s, RunState& run) {
  if (s.ctlVersion == 3) {
    WriteDivisionEnd(run.controlFile, s);
    if (s.ctlMode == 3) WriteDivisionEnd(run.secondControlFile, s);
  }
  // DIRS.BAD is an output like the others: closed before all of them are put in place.
  for (const OutputRow& row : kRunOutputs) {
    if (row.closing != Closing::kAtRunEnd || !IsMade(row, s, run)) continue;
    TextFile& file = run.*row.file;
    if (row.output == RunOutput::kSummary) WriteSummaryTotals(file, s, run);
    CloseOutput(row.output, file);
  }
}

// '1 area', '2 areas'.
std::string Counted(std::int32_t n, std::string_view one, std::string_view many) {
  return NumberText(n) + " " + std::string(n == 1 ? one : many);
}

// The include line for MAX.CTL, naming the control files this run wrote.
void IncludeAdvice(TextFile& console, const CdSettings& s) {
  const std::string& out = s.outputDir.str();
  if (s.ctlMode == 3) {
    console.WriteLine("Don't forget to add \"Include " + out + "FileArea.On\" to MAX.CTL for the online CD-ROM,");
    console.WriteLine("or \"Include " + out + "FILEAREA.Off\" for the offline one");
    return;
  }
  console.WriteLine("Don't forget to add \"Include " + out + "Filearea.ctl\" to MAX.CTL");
}

// Where the directories that made no area are told, and how many there were (the log
// holds the built lists and the names left out of them too).
void BadDirectoryAdvice(TextFile& console, const ShortString& outputDir, const RunState& run) {
  if (run.badDirCount == 0) return;
  console.WriteLine("");
  if (run.rejectedDirs == 1) console.WriteLine("There was 1 directory which could not be processed.");
  if (run.rejectedDirs > 1) {
    console.WriteLine("There were " + NumberText(run.rejectedDirs) + " directories which could not be processed.");
  }
  console.WriteLine("Please see " + OutputPath(outputDir, RunOutput::kBadDirLog) + " for details.");
}

// The run's last line: what it made and how long it took.
void RunTotals(TextFile& console, std::chrono::steady_clock::duration taken, const CdSettings& s,
               const RunState& run) {
  std::int32_t copied = s.copyLists ? run.areasWritten - run.builtLists : 0;
  // With the clock fixed (SOURCE_DATE_EPOCH) no time passes, so that the console too is
  // the same bytes from run to run, as the outputs are.
  if (ClockIsFixed()) taken = {};
  auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(taken).count() / 100;
  console.WriteLine("");
  console.WriteLine("Totals: " + Counted(run.areasWritten, "area", "areas") + " written, " +
                    Counted(copied, "list", "lists") + " copied, " + Counted(run.builtLists, "list", "lists") +
                    " built, " + Counted(run.rejectedDirs, "directory", "directories") + " rejected, " +
                    Counted(run.totalFiles, "file", "files") + " listed, " + std::to_string(tenths / 10) + "." +
                    std::to_string(tenths % 10) + " seconds.");
}

void ClosingAdvice(const CdSettings& s, const RunState& run) {
  TextFile& console = ConsoleOut();
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine("   Installation complete.\a");
  console.WriteLine("");
  IncludeAdvice(console, s);
  if (std::string mecca = MeccaAdvice(); !mecca.empty()) console.WriteLine(mecca);
  WriteEarlierRunFiles(console, s.outputDir);
  // The tagger's group is the tree definitions' name: without them there is none.
  if (!run.treeGroupName.empty()) {
    console.WriteLine("");
    console.WriteLine("If you run Brannick's \"Offline Tagger\" you should insert");
    console.WriteLine("%TAG GROUP \\" + run.treeGroupName.str());
    console.WriteLine("before the first area defined in the filearea file (see tagger.cfg)");
  }
  BadDirectoryAdvice(console, s.outputDir, run);
}

// A run that wrote no area has nothing to include: it says so instead of "complete".
void NoAreaSummary(const CdSettings& s, const RunState& run) {
  TextFile& console = ConsoleOut();
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine(std::string("   No area was written: ") +
                    (run.rejectedDirs > 0 ? "no directory of the master list could be processed.\a"
                                          : "the master list holds no directory.\a"));
  BadDirectoryAdvice(console, s.outputDir, run);
}

}  // namespace

void PreviewAndRun(const CdSettings& s, RunState& run) {
  StopOnNamesTooLong(s);
  MasterRecord first = Preview(s, run);
  LoadFontForTheFileList(s);
  const auto started = std::chrono::steady_clock::now();
  run.areaNumber = static_cast<std::uint16_t>(s.startNumber - 1);
  run.badDirCount = 0;
  CreateOutputs(s, run);
  RecordLoop(first, s, run);
  CloseOutputs(s, run);
  // Only now, with the totals written, do the outputs replace those of an earlier run,
  // all at once; the advice then names the MECCA sources put in place.
  CommitStagedOutputs();
  const bool anyArea = run.areasWritten > 0;
  if (anyArea) ClosingAdvice(s, run);
  else NoAreaSummary(s, run);
  RunTotals(ConsoleOut(), std::chrono::steady_clock::now() - started, s, run);
  ExitProgram(anyArea ? 0 : kExitNoArea);
}

}  // namespace cw::cordwain
