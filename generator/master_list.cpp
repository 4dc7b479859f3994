#include "generator/master_list.h"

#include <stdexcept>
#include <string>

#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/prompts.h"
#include "support/runtime.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// The menu number of a layout is its place in the table.
constexpr bool InMenuOrder() {
  for (std::size_t i = 0; i < kCdLayouts.size(); ++i) {
    if (static_cast<std::size_t>(kCdLayouts[i].type) != i + 1) return false;
  }
  return true;
}
static_assert(InMenuOrder(), "kCdLayouts must list the types in menu order");

// Lines of the list shown when the user names a list of his own, so that he can count
// its header lines.
constexpr int kSampleLines = 10;

// The ruler under the sample line: "*" in columns 5, 15, ... and "|" in 10, 20, ...,
// 70 columns, without a line end, so that the caret can be put back onto it.
constexpr std::string_view kRulerPiece = "....*....|";
constexpr int kRulerPieces = 7;

bool HasBackslash(std::string_view s) { return s.find('\\') != std::string_view::npos; }

void WriteConsoleLine(std::string_view text) { ConsoleOut().WriteLine(text, Io::kUnchecked); }
void WriteConsole(std::string_view text) { ConsoleOut().Write(text, Io::kUnchecked); }

// Opens the list bound to `path`; any failure (missing file, missing drive, a
// directory of that name) counts alike and is cleared, since the user is asked again.
constexpr std::string_view kListQuestion = "Enter the name of the master list";

bool TryOpen(TextFile& list, std::string_view path) {
  list.Bind(path);
  list.OpenRead(Io::kUnchecked);
  return IoResult() == 0;
}

}  // namespace

std::string UnmappedDriveAdvice(std::string_view name) {
  std::string reason = UnmappedDriveReason(name);
  if (reason.empty()) return reason;
  reason[0] = UpCase(reason[0]);
  // Built by appending: GCC 12 sees a false overlap in `" " + std::string&&` (-Wrestrict).
  std::string advice = " ";
  advice += reason;
  advice += '.';
  return advice;
}

const CdLayout* FindCdLayout(int menuNumber) {
  if (menuNumber < 1 || menuNumber > static_cast<int>(kCdLayouts.size())) return nullptr;
  return &kCdLayouts[static_cast<std::size_t>(menuNumber - 1)];
}

const CdLayout& LayoutOf(CdType type) {
  const CdLayout* layout = FindCdLayout(MenuNumber(type));
  if (layout == nullptr) throw std::out_of_range("no CD layout of type " + std::to_string(MenuNumber(type)));
  return *layout;
}

int MenuNumber(CdType type) { return static_cast<int>(type); }

std::uint16_t ProposeSecondColumn(std::string_view sample) {
  std::size_t gap = sample.find("   ");
  if (gap == std::string_view::npos) return 0;
  // 1-based: the gap starts at p = gap + 1; the proposal starts at p + 3 and moves on
  // over further spaces, but stops at the line's last character.
  std::size_t c = gap + 1 + 3;
  while (c < sample.size() && sample[c - 1] == ' ') ++c;
  return static_cast<std::uint16_t>(c);
}

ShortString FirstColumn(std::string_view line, std::uint16_t column) {
  if (column <= 1) return {};
  return ShortString(line.substr(0, column - 1u));
}

ShortString SecondColumn(std::string_view line, std::uint16_t column) {
  std::size_t from = column <= 1 ? 0 : column - 1u;
  if (from >= line.size()) return {};
  return ShortString(line.substr(from));
}

ShortString DirectoryField(std::string_view field) {
  std::string dir(field);
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  while (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] == '\\') dir.pop_back();
  return ShortString(dir);
}

ShortString NightowlDirName(std::string_view field) {
  // The Nightowl list names its directories 'DIR001'; the CD's directories are '001a'.
  ShortString digits = field.size() > 3 ? ShortString(field.substr(3, 4)) : ShortString();
  digits.Cut(3);
  ShortString name = PadText(digits, "0", 3, kFillBefore);
  name += 'a';
  return name;
}

void OpenMasterList(TextFile& list, CdSettings& s) {
  const CdLayout& layout = LayoutOf(s.cdType);
  s.masterListPath = s.cdDrive + layout.defaultList;
  s.headerLines = layout.headerLines;

  if (!s.acceptDefaults) {
    WriteConsole("Enter the name of the master list ");
    s.masterListPath = ReadTextDefault(s.masterListPath, kListQuestion);
  }

  while (!TryOpen(list, s.masterListPath)) {
    RefuseStrictly(kListQuestion, "the master list " + s.masterListPath.str() + " was not found");
    WriteConsoleLine("File not found (" + s.masterListPath.str() + ")." + UnmappedDriveAdvice(s.masterListPath));
    WriteConsole("Enter the name of the master list :");
    s.masterListPath = ReadLineAnswer(kListQuestion);
  }

  if (!s.acceptDefaults) {
    for (int i = 0; i < kSampleLines; ++i) WriteConsoleLine(ShownOnConsole(list.ReadLine()));
    list.OpenRead();
    s.headerLines = ReadNumber("How many header lines are there ?");
  }

  if (layout.form == RecordForm::kColumns) DetectColumns(list, s);

  for (std::uint32_t i = 0; i < s.headerLines; ++i) list.ReadLine();
}

void DetectColumns(TextFile& list, CdSettings& s) {
  const CdLayout& layout = LayoutOf(s.cdType);

  ShortString sample;
  for (std::uint32_t i = 0; i <= s.headerLines; ++i) sample = list.ReadLine();

  WriteConsoleLine(ShownOnConsole(sample));
  for (int i = 0; i < kRulerPieces; ++i) WriteConsole(kRulerPiece);

  std::uint16_t column = ProposeSecondColumn(sample);
  if (column != 0) {
    // Back to the ruler's first column, then right, so the caret stands in place of
    // the ruler's mark in the proposed column. The move is a signed 8-bit count, as
    // on the original console: a proposal beyond column 128 lands elsewhere.
    WriteConsole("\r");
    MoveCursor(static_cast<std::int8_t>(column - 1), 0);
    WriteConsoleLine("^");
    if (!ReadYesNo("Is this where the second column starts")) column = 0;
  }
  if (column == 0) column = ReadNumber("What column does the second list start in ?");

  s.secondColumn = column;
  bool leftHasPath = HasBackslash(FirstColumn(sample, column));
  bool rightHasPath = HasBackslash(SecondColumn(sample, column));
  s.pathOnLeft = leftHasPath;
  if (leftHasPath != rightHasPath) {
    s.nameIsPath = true;
  } else if (s.acceptDefaults) {
    s.pathOnLeft = layout.pathOnLeft;
    s.nameIsPath = true;
  } else {
    s.pathOnLeft = ReadYesNo("Is the path to the file list on the left");
    s.nameIsPath = layout.numberedDirs ? true : ReadYesNo("Is it a path name (not a file name)");
  }

  list.OpenRead();
}

MasterRecord ReadMasterRecord(TextFile& list, const CdSettings& s) {
  MasterRecord record;
  // A columns list's field is what the dialogue found; the other forms always name a
  // directory.
  record.nameIsPath = s.nameIsPath;
  // The directory field as the list gives it: a Nightowl field becomes a name even
  // when it is empty ('000a'), but an empty field still names no directory.
  bool directoryGiven = false;
  const CdLayout& layout = LayoutOf(s.cdType);
  switch (layout.form) {
    case RecordForm::kColumns: {
      ShortString line = list.ReadLine();
      // Only spaces are trimmed: a tab is part of the field, as in the original lists.
      ShortString first = TrimChars(FirstColumn(line, s.secondColumn), " ", kTrimBoth);
      ShortString second = TrimChars(SecondColumn(line, s.secondColumn), " ", kTrimBoth);
      record.dirName = s.pathOnLeft ? first : second;
      record.description = s.pathOnLeft ? second : first;
      directoryGiven = !record.dirName.empty();
      if (layout.numberedDirs) record.dirName = NightowlDirName(record.dirName);
      break;
    }
    case RecordForm::kThreeLines:
      record.description = list.ReadLine();
      record.dirName = list.ReadLine();
      list.ReadLine();  // the directory's file-list name: read past, not used
      record.nameIsPath = true;
      directoryGiven = !record.dirName.empty();
      break;
    case RecordForm::kCommaSeparated: {
      ShortString line = list.ReadLine();
      std::size_t comma = line.str().find(',');
      if (comma == std::string::npos) {
        record.dirName = ShortString();
        record.description = line;
      } else {
        record.dirName = std::string_view(line.str()).substr(0, comma);
        record.description = std::string_view(line.str()).substr(comma + 1);
      }
      record.nameIsPath = true;
      directoryGiven = !record.dirName.empty();
      break;
    }
  }
  record.dirName = DirectoryField(record.dirName);
  // A text file's last line ends with its line end (and perhaps a Ctrl-Z), so the last
  // record's reading reaches the end of the list: it is an area all the same. Only a
  // record with nothing in its directory field is none there. The test is unchecked: a
  // failure stays pending for the run's checked end test before the next record.
  record.isArea = directoryGiven || !list.AtEnd(Io::kUnchecked);
  return record;
}

}  // namespace cw::cordwain
