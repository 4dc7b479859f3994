#include "generator/file_list.h"

#include <iterator>
#include <vector>

#include "generator/bad_dirs.h"
#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/descriptions.h"
#include "generator/run_outputs.h"
#include "support/dir_scanner.h"
#include "support/fat_terms.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/paths.h"

namespace cw::cordwain {
namespace {

// Runs an unchecked operation whose failure is to be ignored without disturbing a code
// that was already pending (an earlier failed write must still stop the run later).
template <typename Operation>
void IgnoringFailure(Operation operation) {
  KeepPendingCode keep;
  operation();
  keep.DropNewFailure();
}

// A list line ends at CR LF, a lone LF or a NUL byte (so binary junk in a list cannot
// run the rest of the file into one line); the part beyond 8200 characters is skipped.
void ReadListLine(TextFile& list, std::string& line) {
  if (!list.ReadLine(line, kListLineMax, LineEnds::kTextAndNul, Io::kUnchecked)) line.clear();
}

// A box's top or bottom line: a corner, 76 single horizontal strokes, a corner.
std::string BoxRule(char left, char right) {
  std::string rule(78, '\xC4');
  rule.front() = left;
  rule.back() = right;
  return rule;
}

std::string FitLine(std::string line, std::size_t width) {
  line.resize(width, ' ');
  return line;
}

// Names tried in one directory before the next is tried: every name the clock can give.
constexpr std::int32_t kScratchNameTries = 26 * 26 * 26;

/// The scratch file made and not yet removed ("" when none): the exit action's.
std::string& LiveScratchFile() {
  static auto* name = new std::string;
  return *name;
}

// The scratch file lies in TEMP (the working directory when TEMP is not set). When
// that cannot take it, nor the working directory (TEMP names no directory; cordwain was
// started inside a read-only CD mount; a FUSE mount refuses new files), it moves to the
// output directory, which the run writes anyway: no list is left unbuilt, and no run
// stopped, for want of a scratch file. Where it was made, it is looked for next time.
// It is made new each time, never through a link and never over a file: a name taken
// (by another run at the same minute, or a link planted at the name the clock gives)
// passes to the next name. Gives false, the last failure pending, when none was made.
bool CreateScratchFile(TextFile& scratch, std::string& scratchName, const ShortString& outputDir) {
  std::size_t cut = scratchName.find_last_of("\\/");
  const std::string places[] = {cut == std::string::npos ? std::string() : scratchName.substr(0, cut + 1), "",
                                outputDir.str()};
  for (std::size_t place = 0; place < std::size(places); ++place) {
    for (std::int32_t step = 0; step < kScratchNameTries; ++step) {
      std::string name = ScratchName(places[place], step);
      scratch.Bind(name);
      scratch.CreateNew(Io::kUnchecked);
      if (scratch.IsOpen()) {
        scratchName = name;
        return true;
      }
      bool taken = host::NameTaken(name);
      bool lastTry = place + 1 == std::size(places) && (!taken || step + 1 == kScratchNameTries);
      if (lastTry) return false;
      IoResult();
      if (!taken) break;
    }
  }
  return false;
}

// Whether a list may be built for a directory that has none.
enum class Building { kMay, kNot };

bool ProcessFileListAt(const Area& area, ListCopy copyMode, FileListFeed feed, Building building,
                       const CdSettings& s, RunState& run) {
  const ShortString& listPath = area.listPath;
  const ShortString& copyName = area.copyName;
  const ShortString& prefix = s.areaPrefix;
  const ShortString& numberText = area.numberText;
  const ShortString& description = area.description;
  const ShortString& cdDir = area.cdDir;
  const bool copy = copyMode == ListCopy::kMade;
  const bool feedFileList = feed == FileListFeed::kFed;
  bool result = false;

  // The list is opened once and its size taken from the open file. The host refuses a
  // directory, a device or a FIFO named like a list without opening it (it would block).
  TextFile list(listPath);
  IgnoringFailure([&] { list.OpenRead(Io::kUnchecked); });
  std::uint64_t size = 0;
  if (list.IsOpen() && (host::OpenFileSize(list.Descriptor(), &size) != 0 || size <= 1)) {
    IgnoringFailure([&] { list.Close(Io::kUnchecked); });
  }
  if (list.IsOpen()) {
    TextFile copyFile;
    if (copy) {
      copyFile.Bind(copyName);
      CreateOutput(RunOutput::kAreaCopy, copyFile);
      if (copyFile.IsOpen() && s.insertAreaHeader) {
        // The heading line is a short string, cut at 255; its line ends are never cut, or
        // the list's first file would run on in the heading, where the BBS sees a comment.
        copyFile.Write("\r\n", Io::kUnchecked);
        copyFile.WriteLine(ShortString(" " + prefix.str() + numberText.str() + "   " + description.str()),
                           Io::kUnchecked);
        copyFile.Write("\r\n", Io::kUnchecked);
      }
    }
    ShortString areaName(prefix.str() + numberText.str());
    if (feedFileList) {
      for (const std::string& boxLine : FileListBox(areaName, description)) {
        run.fileList.WriteLine(boxLine, Io::kUnchecked);
      }
      if (s.insertAreaHeader) run.fileList.Write("\r\n\r\n", Io::kUnchecked);
    }

    ListContext context;
    context.copy = copy;
    context.feedFileList = feedFileList;
    context.cdDir = cdDir.str();
    context.copyFile = &copyFile;
    std::string line;
    ReadListLine(list, line);
    while (!list.AtEnd(Io::kUnchecked) && line.empty()) ReadListLine(list, line);
    while (!list.AtEnd(Io::kUnchecked)) {
      ProcessListLine(line, context, s.insertSizeDate, run);
      ReadListLine(list, line);
    }
    ProcessListLine(line, context, s.insertSizeDate, run);
    // Said once for the area, not for every line that kept its own size and date.
    if (context.carriesSizeDate) {
      ConsoleOut().Write("\r\n", Io::kUnchecked);
      ConsoleOut().WriteLine("List already holds sizes and dates (" + ShownOnConsole(listPath) + ").", Io::kUnchecked);
    }

    if (feedFileList) {
      if (!line.empty()) run.fileList.WriteLine("", Io::kUnchecked);
      run.fileList.WriteLine("", Io::kUnchecked);
      run.summary.WriteLine(SummaryLine(areaName, description, context.fileCount));
    }
    list.Close(Io::kUnchecked);
    if (copy) CloseOutput(RunOutput::kAreaCopy, copyFile);
    result = true;
  }

  // A built list is processed by a nested call that may not build again: a scratch file
  // that cannot be read back would otherwise start the building over and over.
  if (!result && s.createMissingLists && building == Building::kMay && CdDirectoryExists(cdDir)) {
    ConsoleOut().Write("\r\nBuilding File List : ", Io::kUnchecked);
    std::string& scratch = run.scratchFileName;
    BuiltList built = BuildMissingList(scratch, cdDir, numberText, s, run);
    Area builtArea = area;
    builtArea.listPath = ShortString(scratch);
    if (built.listed && ProcessFileListAt(builtArea, copyMode, feed, Building::kNot, s, run)) {
      result = true;
      LogBadDirectory(run, s.outputDir, numberText, "List Created", cdDir.str() + "   " + description.str());
    }
    // Only a file this run made is removed: at a name it could not take lies another's.
    if (built.made) {
      IgnoringFailure([&] { EraseFile(scratch, Io::kUnchecked); });
      host::KeepOnSignal(built.onSignal);
      LiveScratchFile().clear();
    }
  }
  return result;
}

}  // namespace

bool ProcessFileList(const Area& area, ListCopy copy, FileListFeed feed, const CdSettings& s, RunState& run) {
  return ProcessFileListAt(area, copy, feed, Building::kMay, s, run);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters of code page 437 beyond ASCII: the accented Latin ones (0x80-0x9A, 0x9F,
// 0xA0-0xA5), the ordinal marks, the Greek ones of the maths rows and superscript n.
bool IsCp437Letter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return (c >= 0x80 && c <= 0x9A) || c == 0x9F || (c >= 0xA0 && c <= 0xA7) || (c >= 0xE0 && c <= 0xEB) ||
         c == 0xED || c == 0xEE || c == 0xFC;
}

std::size_t DigitRun(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at + n < text.size() && IsDigit(text[at + n])) ++n;
  return n;
}

bool IsSizeUnit(char c) { return c == 'k' || c == 'K' || c == 'M'; }

// The length of the size that `text` begins with, or 0: '36584', '36,584', '1.234.567',
// '36K', '1,234K', '1.2M' (a fraction only before a unit).
std::size_t SizeLength(std::string_view text) {
  std::size_t end = DigitRun(text, 0);
  if (end == 0) return 0;
  if (end <= 3) {
    while (end + 4 <= text.size() && (text[end] == ',' || text[end] == '.') && DigitRun(text, end + 1) == 3) {
      end += 4;
    }
  }
  if (end < text.size() && (text[end] == '.' || text[end] == ',')) {
    std::size_t fraction = DigitRun(text, end + 1);
    if (fraction > 0 && end + 1 + fraction < text.size() && IsSizeUnit(text[end + 1 + fraction]))
      end += 1 + fraction;
  }
  if (end < text.size() && IsSizeUnit(text[end])) ++end;
  return end;
}

bool AllDigits(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

int ValueOf(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsMonthName(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (word.size() != 3) return false;
  std::string upper;
  for (char c : word) upper += static_cast<char>(UpCase(c));
  for (std::string_view month : kMonths) {
    if (upper == month) return true;
  }
  return false;
}

// A date written as one word: dd-mm-yy, mm-dd-yy or yy-mm-dd with "-", "/" or "." (the
// same one twice), two- or four-digit years, or dd-Mon-yy.
bool IsDateWord(std::string_view word) {
  std::size_t first = word.find_first_of("-/.");
  if (first == std::string_view::npos) return false;
  char mark = word[first];
  std::size_t second = word.find(mark, first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view a = word.substr(0, first), b = word.substr(first + 1, second - first - 1),
                   c = word.substr(second + 1);
  auto isYear = [](std::string_view p) { return AllDigits(p) && (p.size() == 2 || p.size() == 4); };
  auto isDay = [](std::string_view p) { return AllDigits(p) && p.size() <= 2 && ValueOf(p) >= 1 && ValueOf(p) <= 31; };
  auto isMonth = [](std::string_view p) {
    return AllDigits(p) && p.size() <= 2 && ValueOf(p) >= 1 && ValueOf(p) <= 12;
  };
  if (isYear(c) && ((isDay(a) && isMonth(b)) || (isMonth(a) && isDay(b)))) return true;
  if (isYear(a) && isMonth(b) && isDay(c)) return true;
  return isDay(a) && IsMonthName(b) && isYear(c);
}

}  // namespace

bool CanNameAFile(std::string_view word) {
  bool letterOrDigit = false;
  for (char ch : word) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    if (ch == '*' || ch == '?' || ch == '<' || ch == '>' || ch == '|' || ch == '"') return false;
    if (IsDigit(ch) || IsCp437Letter(c)) letterOrDigit = true;
  }
  return letterOrDigit;
}

bool IsFileEntry(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '-') return false;
  std::string_view word = line.substr(0, line.find(' '));
  if (word.back() == '/' || word.back() == '\\') return false;
  return CanNameAFile(word);
}

bool BeginsWithSizeAndDate(std::string_view text) {
  std::size_t size = SizeLength(text);
  if (size == 0 || size >= text.size() || text[size] != ' ') return false;
  std::size_t date = text.find_first_not_of(' ', size);
  if (date == std::string_view::npos) return false;
  std::string_view rest = text.substr(date);
  return IsDateWord(rest.substr(0, rest.find(' ')));
}

void ProcessListLine(std::string& line, ListContext& context, bool insertSizeDate, RunState& run) {
  // Banner art ('****', '* All files ...', '====', box lines) and folders ('source/')
  // are no files: they are neither counted nor looked up, and stay as they are.
  if (IsFileEntry(line)) {
    ++context.fileCount;
    ++run.totalFiles;
    if (insertSizeDate) {
      std::size_t space = line.find(' ');
      std::size_t insertAt = space == std::string::npos ? line.size() : line.find_first_not_of(' ', space);
      if (insertAt == std::string::npos) insertAt = line.size();
      if (BeginsWithSizeAndDate(std::string_view(line).substr(insertAt))) {
        // The list carries its own (ALLFILES lists, many CD lists): a second pair would
        // push the description aside and show two sizes.
        context.carriesSizeDate = true;
      } else {
        std::string name = line.substr(0, space);
        if (space == std::string::npos) {
          line += ' ';
          insertAt = line.size();
        }
        line.insert(insertAt, FormatSizeDate(context, name));
      }
    }
  }
  if (context.feedFileList) run.fileList.WriteLine(line, Io::kUnchecked);
  if (context.copy && context.copyFile) context.copyFile->WriteLine(line, Io::kUnchecked);
}

namespace {

constexpr std::uint16_t kListedFileAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// Made for every listed file, so written digit by digit into one buffer: the size right
// aligned in ten places (a bigger one takes more), then the day, month and year, each
// as its last two digits.   1234, 1996-12-31 => '      1234 31-12-96 '
std::string SizeDateText(std::uint32_t size, std::uint32_t packedTime) {
  FileDateTime when = UnpackFileTime(packedTime);
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  std::string text(n < 10 ? 10 - n : 0, ' ');
  while (n > 0) text += digits[--n];
  auto two = [&text](int v, char after) {
    text += static_cast<char>('0' + v / 10 % 10);
    text += static_cast<char>('0' + v % 10);
    text += after;
  };
  text += ' ';
  two(when.day, '-');
  two(when.month, '-');
  two(when.year, ' ');
  return text;
}

}  // namespace

std::string FormatSizeDate(std::string_view path) {
  // The find operations take "*" and "?" in the last part as a pattern: a listed name is
  // one file.
  std::size_t nameAt = path.find_last_of("\\/:");
  if (HasWildcard(nameAt == std::string_view::npos ? path : path.substr(nameAt + 1))) return "";
  SearchRecord rec;
  FindFirstEntry(path, kListedFileAttributes, rec);
  std::string text;
  if (LastFindError() == 0) text = SizeDateText(rec.size, rec.packedTime);
  EndFind(rec);
  return text;
}

std::string FormatSizeDate(ListContext& context, std::string_view name) {
  if (HasWildcard(name)) return "";
  if (context.cdDirectoryCode < 0) context.cdDirectoryCode = context.cdDirectory.Open(context.cdDir);
  // A directory that cannot be opened is looked into name by name, as before.
  if (context.cdDirectoryCode != 0) return FormatSizeDate(context.cdDir + std::string(name));
  host::DirEntry entry;
  if (context.cdDirectory.FindFirst(name, kListedFileAttributes, &entry) != 0) return "";
  return SizeDateText(entry.size, entry.packedTime);
}

bool CdDirectoryExists(std::string_view cdDir) {
  host::DirectoryHandle directory;
  return directory.Open(cdDir) != kPathNotFound;
}

std::string TwoDigits(int n) {
  std::string text = NumberText(n);
  if (text.size() == 1) text.insert(text.begin(), '0');
  if (text.size() == 2) return text;
  return text.substr(text.size() - 2);
}

// Why the BBS could not list a file of this name, or null: a list line ends at CR or LF,
// Ctrl-Z ends the whole list, and the name of a list line ends at its first space.
const char* UnlistableNameReason(std::string_view name) {
  if (name.find('\r') != std::string_view::npos) return "CR in Name";
  if (name.find('\n') != std::string_view::npos) return "LF in Name";
  if (name.find('\x1a') != std::string_view::npos) return "^Z in Name";
  if (name.find(' ') != std::string_view::npos) return "Space in Name";
  // A built list holds only lines that it counts as files: a name the list reader would
  // copy as banner art, a comment or a folder, or the BBS take for a pattern, is none.
  if (name.find_first_of("*?") != std::string_view::npos) return "Wildcard in Name";
  if (!IsFileEntry(name)) return "Not a Name";
  return nullptr;
}

BuiltList BuildMissingList(std::string& scratchName, const ShortString& cdDir, const ShortString& numberText,
                           const CdSettings& s, RunState& run) {
  // The scratch file is no output of the run: it is made in place, read back by its
  // name and deleted again.
  BuiltList built;
  TextFile scratch;
  {
    KeepPendingCode keep;
    built.made = CreateScratchFile(scratch, scratchName, s.outputDir);
  }
  if (!built.made) return built;
  built.onSignal = host::RemoveOnSignal(scratchName);
  // A run that stops before the list is read back (its copy cannot be made, a full
  // disk) removes the scratch file on its way out too.
  static bool exitActionInstalled = false;
  if (!exitActionInstalled) {
    exitActionInstalled = true;
    InstallExitAction([] {
      if (!LiveScratchFile().empty()) host::RemoveFile(LiveScratchFile());
      LiveScratchFile().clear();
    });
  }
  LiveScratchFile() = scratchName;
  // Read-only + archive: plain files only, no hidden or system files, no directories.
  DirectoryScanner scanner(cdDir.str() + "*.*", kAttrReadOnly | kAttrArchive, false);
  int count = 0;
  for (int i = 0; i < scanner.Count(); ++i) {
    std::string_view name = scanner.EntryName(i);
    if (const char* reason = UnlistableNameReason(name)) {
      // The log is a text file of lines: the name is written as the console shows it.
      LogBadDirectory(run, s.outputDir, numberText, reason, ShownOnConsole(cdDir.str() + std::string(name)));
      continue;
    }
    std::vector<std::string> description;
    if (DescriptionsFromArchives() && MayHoldDescription(name))
      description = CleanDescription(ArchiveDescription(cdDir.str() + std::string(name)));
    // Further lines stand under the first, behind the size and date when those go in.
    std::size_t indent = name.size() + 1 + (s.insertSizeDate ? kSizeDateWidth : 0);
    for (const std::string& line : BuiltListEntry(name, description, indent)) scratch.WriteLine(line, Io::kUnchecked);
    ++count;
  }
  ConsoleOut().WriteLine(NumberText(count) + " files!", Io::kUnchecked);
  built.listed = count > 0;
  if (built.listed) scratch.WriteLine("", Io::kUnchecked);
  scratch.Close(Io::kUnchecked);
  return built;
}

std::array<std::string, 6> FileListBox(const ShortString& name, const ShortString& description) {
  std::array<std::string, 6> box;
  box[0] = BoxRule('\xD6', '\xB7');
  box[5] = BoxRule('\xD3', '\xBD');
  BannerLines body;
  for (std::string& line : body) line.assign(1, '\xBA');
  RenderBanner(name, body);
  body[0] += " File Area " + name.str();
  if (body[0].size() > kBannerLineMax) body[0].resize(kBannerLineMax);
  // The description runs on over lines 2 to 4, each taking what still fits in 75
  // columns after the banner; from ten name characters on the banner leaves no room.
  std::string rest = description.str();
  for (std::size_t j = 1; j < 4; ++j) {
    std::size_t room = body[j].size() < 75 ? 75 - body[j].size() : 0;
    std::string shown = rest.substr(0, room);
    rest.erase(0, shown.size());
    body[j] += ' ';
    body[j] += shown;
    if (body[j].size() > kBannerLineMax) body[j].resize(kBannerLineMax);
  }
  for (std::size_t j = 0; j < 4; ++j) box[j + 1] = FitLine(body[j], 77) + "\xBA";
  return box;
}

std::string SummaryLine(const ShortString& name, const ShortString& description, std::int32_t fileCount) {
  return " " + PadText(name, " ", 10, kFillAfter).str() + " " + PadText(description, ".", 50, kFillAfter).str() + " " +
         RightAligned(NumberText(fileCount), 8);
}

}  // namespace cw::cordwain
