#include "generator/dialogue.h"

#include "generator/answer_checks.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/master_list.h"
#include "generator/prompts.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

constexpr std::uint16_t kHighestStartNumber = 65000;
constexpr int kMaxExtraLines = 5;

void Line(std::string_view text) { ConsoleOut().WriteLine(text, Io::kUnchecked); }
// A prompt without a line end: the answer is typed behind it.
void Prompt(std::string_view text) {
  ConsoleOut().Write(text, Io::kUnchecked);
  ConsoleOut().Flush(Io::kUnchecked);
}

// Spaces up to (not including) the 1-based `column`, so the next field starts there.
void PadToColumn(std::string& text, std::size_t column) {
  if (text.size() + 1 < column) text.append(column - 1 - text.size(), ' ');
}

void AskVersion(CdSettings& s) {
  Line(".CTL file version :");
  Line("  2)  Maximus 2.xx");
  Line("  3)  Maximus 3.xx");
  // The version is a byte: only the low 8 bits of the number count ('258' is 2).
  for (;;) {
    s.ctlVersion = static_cast<std::uint8_t>(ReadNumber("Version :"));
    if (s.ctlVersion == 2 || s.ctlVersion == 3) return;
    RefuseStrictly("Version :", "it takes 2 or 3");
  }
}

void AskDrive(CdSettings& s) {
  constexpr std::string_view kQuestion = "Enter the drive letter for your CD-ROM (eg. D:) :";
  for (;;) {
    Prompt(kQuestion);
    s.cdDrive = CutAtColon(ReadLineAnswer(kQuestion));
    if (!IsDriveAnswer(s.cdDrive)) {
      RefuseStrictly(kQuestion, "it takes a drive, such as D:");
      continue;
    }
    // Said at once: otherwise the master list is "not found" again and again, and a run
    // on a drive that holds nothing rejects every directory.
    AnswerProblem problem = CdDriveProblem(s.cdDrive);
    if (problem.reason.empty() || AcceptUnless(problem.reason, problem.code)) return;
  }
}

void AskCdType(CdSettings& s) {
  for (;;) {
    Line("Select the type of CD or master list for " + s.cdDrive.str());
    for (const CdLayout& layout : kCdLayouts) Line(CdTypeMenuLine(layout));
    Line("");
    Line("0) Quit.");
    constexpr std::string_view kQuestion = "Select: (the type of CD)";
    const std::uint16_t number = ReadNumber("Select:", kQuestion);
    if (number == 0) ExitProgram(0);
    if (const CdLayout* layout = FindCdLayout(number)) {
      s.cdType = layout->type;
      return;
    }
    RefuseStrictly(kQuestion, "it takes a number of the menu, 0 to 4");
  }
}

void AskAcceptDefaults(CdSettings& s) {
  // A hidden header count drops a list's first record when the list has no header.
  if (ShowsNewAdvice()) Line(CdTypeDefaults(s.cdDrive, s.cdType));
  s.acceptDefaults = ReadYesNo("Accept defaults for this type of CD ?");
}

void AskCopying(CdSettings& s) {
  s.copyLists = ReadYesNo("Copy the file lists to the hard drive");
  if (!s.copyLists) {
    s.insertAreaHeader = false;
    s.ctlMode = 1;
    return;
  }
  s.insertAreaHeader = ReadYesNo("Insert the area name/description at the top of the files");
  s.insertSizeDate = ReadYesNo("Insert Size & Date for each file into file lists");
  s.createMissingLists = ReadYesNo("Create missing/invalid file lists");
  if (s.ctlVersion != 2) {
    s.ctlMode = 1;  // Maximus 3.xx has one control file for online and offline areas
    return;
  }
  Line("Generate .CTL file for :");
  Line("  1)  Online CD-ROM");
  Line("  2)  Offline CD-ROM");
  Line("  3)  Both online & Offline (.off & .on)");
  for (;;) {
    constexpr std::string_view kQuestion = "Select: (.CTL file for online, offline or both)";
    s.ctlMode = ReadNumber("Select:", kQuestion);
    if (s.ctlMode >= 1 && s.ctlMode <= 3) return;
    RefuseStrictly(kQuestion, "it takes 1, 2 or 3");
  }
}

void AskOutputDir(CdSettings& s) {
  for (;;) {
    Line("Enter the path of the FILEAREA.CTL file to create (eg. C:\\MAX\\FILE\\CD-ROM)");
    if (s.copyLists) Prompt(" (the file lists will also be copied to this path) :");
    s.outputDir = ReadLineAnswer("Enter the path of the FILEAREA.CTL file to create");
    if (s.outputDir.empty() || s.outputDir.back() != '\\') s.outputDir += '\\';
    // The run makes this directory under the name without its backslash.
    NameInReports(s.outputDir.str().substr(0, s.outputDir.size() - 1), "the output directory " + s.outputDir.str());
    AnswerProblem problem = OutputDirectoryProblem(s.outputDir);
    if (problem.reason.empty()) return;
    // Answers on standard input are stopped only by the mistakes that always stopped
    // the run; of the others they are warned, as before, and the run stops later.
    if (!problem.stopsPipedAnswers && !ShowsNewAdvice()) {
      Line(OutputDirectoryWarning(s.outputDir));
      return;
    }
    if (AcceptUnless(problem.reason, problem.code)) return;
  }
}

void AskAreaNames(CdSettings& s) {
  int limit = AreaNameLimit(s);
  Prompt("Area name prefix (up to " + NumberText(limit - 2) + " chars) :");
  s.areaPrefix = ReadLineAnswer("Area name prefix");
  if (std::string warning = PrefixWarning(s.ctlVersion, s.areaPrefix); !warning.empty()) Line(warning);
  // The bound is only advice: a prefix longer than the limit makes it 0 or negative.
  int padBound = limit - static_cast<int>(s.areaPrefix.size());
  s.padSize = ReadNumber("Area number pad size (1.." + NumberText(padBound) + ") :");
  s.startNumber = ClampStartNumber(ReadNumber("Start numbering from (1..65000) :"));
}

void AskAccess(CdSettings& s) {
  Prompt(std::string("Enter the ") +
         (s.ctlVersion == 2 ? "access level and keys (eg. Normal/SC" : "ACS (eg. Normal/SC!R") +
         ") for these areas :");
  s.access = ReadLineAnswer(s.ctlVersion == 2 ? "Enter the access level and keys for these areas"
                                              : "Enter the ACS for these areas");
  if (std::string warning = AccessWarning(s.ctlVersion, s.access); !warning.empty()) Line(warning);
}

void AskOutputs(CdSettings& s) {
  s.makeFileList = ReadYesNo("Create a file list for this CD ?");
  s.makeAreaMenu = ReadYesNo("Create an area list for this CD ?");
  // The 2.xx tree is a menu whose display links the area list, so it needs that list.
  if (s.ctlVersion == 3 || s.makeAreaMenu) s.treeDefs = ReadYesNo("Add tree-structure defs to FILEAREA.CTL");
}

void AskExtraLines(CdSettings& s) {
  Line("");
  Line("Enter any other .CTL statements you require (eg FileOverride, Type CD)");
  Line("You have " + NumberText(kMaxExtraLines) + " lines, or press ENTER by itself to continue.");
  std::uint16_t count = 0;
  bool lastEmpty = false;
  while (count < kMaxExtraLines && !lastEmpty) {
    Prompt("     ");
    ++count;
    s.extraLines[count] = ReadLineAnswer("Other .CTL statement " + NumberText(count) + " (an empty line ends them)");
    lastEmpty = s.extraLines[count].empty();
    if (!ShowsNewAdvice()) continue;
    if (std::string warning = ExtraStatementWarning(s.ctlVersion, s.extraLines[count]); !warning.empty()) {
      Line(warning);
    }
  }
  s.extraLineCount = lastEmpty ? static_cast<std::uint16_t>(count - 1) : count;
}

}  // namespace

ShortString CutAtColon(std::string_view answer) {
  std::size_t colon = answer.find(':');
  if (colon == std::string_view::npos) return {};
  return ShortString(answer.substr(0, colon + 1));
}

bool IsDriveAnswer(std::string_view drive) {
  return !drive.empty() && drive.back() == ':' && drive.find('\\') == std::string_view::npos;
}

std::uint16_t ClampStartNumber(std::uint16_t typed) {
  if (typed == 0) return 1;
  return typed > kHighestStartNumber ? kHighestStartNumber : typed;
}

std::string CdTypeMenuLine(const CdLayout& layout) {
  std::string line = NumberText(MenuNumber(layout.type)) + ") \"" + std::string(layout.menuName) + "\"";
  PadToColumn(line, 22);
  line += layout.formName;
  PadToColumn(line, 37);
  line += layout.fields;
  if (!layout.lastField.empty()) {
    PadToColumn(line, 60);
    line += layout.lastField;
  }
  return line;
}

CdSettings RunDialogue(TextFile& masterList) {
  CdSettings s;
  AskVersion(s);
  AskDrive(s);
  AskCdType(s);
  AskAcceptDefaults(s);
  OpenMasterList(masterList, s);
  if (ShowsNewAdvice()) {
    if (std::string warning = HeaderLooksLikeRecordWarning(s); !warning.empty()) Line(ShownOnConsole(warning));
  }
  Line("Enter the name of the files.bbs style listings");
  s.fileListName = ReadTextDefault("Files.BBS", "Enter the name of the files.bbs style listings");
  AskCopying(s);
  Line("Enter a description for this CD-ROM :");
  s.cdDescription = ReadLineAnswer("Enter a description for this CD-ROM :");
  AskOutputDir(s);
  AskAreaNames(s);
  AskAccess(s);
  AskOutputs(s);
  AskExtraLines(s);
  return s;
}

}  // namespace cw::cordwain
