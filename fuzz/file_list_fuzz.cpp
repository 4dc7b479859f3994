// The file-list builder over arbitrary lists: every line through `ProcessListLine`, with
// size and date looked up in a small real directory (drive D), the copy beside the
// control file, FILELIST.TXT and FILELIST.SUM.
//
// Input: byte 0 holds the flags (bit 0 size and date, bit 1 area header, bit 2 feed
// FILELIST.TXT, bit 3 the sub-directory as the area's directory, bit 4 build missing
// lists, bit 5 a first line long enough to be cut and to end across the end of the
// file layer's 64 KB buffer), byte 1 the length of the description and byte 2 the length of the area
// prefix that follow it; the rest is the list.
//
// Property: the copy holds one line per line of the list after its leading empty
// ones (one empty line for a list of nothing but empty lines), and nothing else
// besides the area header when one was asked for; each is its list line, with size
// and date put in for file entries when asked, but never on one that carries its own
// after the name (digits, then a date 'nn-nn-nn'). A file entry is a line not led by a
// space or "-" whose first word holds a letter or digit, no wildcard, none of < > | "
// and no control byte, and does not end with "/" or "\"; FILELIST.SUM counts those.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/file_list.h"
#include "generator/staged_outputs.h"
#include "support/text_file.h"
#include "testing/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// The small CD: a few files of known sizes and dates, one of them read-only, one
// hidden, and one sub-directory.
void MakeCd() {
  static bool made = false;
  if (made) return;
  made = true;
  const fs::path cd = cwfuzz::ScratchPath("cd");
  fs::create_directories(cd / "Sub" / "deeper");
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  struct File {
    const char* name;
    std::size_t size;
  } files[] = {{"A.ZIP", 123456}, {"readme.txt", 0}, {"Games.arj", 17}, {".hidden", 3},
               {"Sub/x.lzh", 999}, {"Sub/deeper/LONG NAME.txt", 5}, {"ro.dat", 1}};
  for (const File& f : files) {
    cwfuzz::WriteBytes((cd / f.name).string(), std::string(f.size, 'x'));
    fs::last_write_time(cd / f.name, when);
  }
  fs::permissions(cd / "ro.dat", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  setenv("DOS_DRIVE_D", cd.c_str(), 1);

  // A font of its own: the banner only needs 8 bytes per character code.
  cw::cordwain::BannerFont& font = cw::cordwain::Font();
  font.bytes.resize(256 * 8);
  for (std::size_t i = 0; i < font.bytes.size(); ++i) font.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  font.loaded = true;
}

// The lines of a list by the list reader's rules, after its leading empty ones: CR
// (with a LF after it), a lone LF and a NUL end a line, a line keeps its first 8200
// characters; a Ctrl-Z or the physical end ends the list.
std::vector<std::string> LinesAfterLeadingEmpty(std::string_view list) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < list.size() && list[i] != '\x1A') {
    std::size_t start = i;
    while (i < list.size() && list[i] != '\r' && list[i] != '\n' && list[i] != '\0' && list[i] != '\x1A') ++i;
    if (i > start || !lines.empty()) lines.emplace_back(list.substr(start, std::min(i - start, cw::cordwain::kListLineMax)));
    if (i < list.size() && list[i] == '\r') {
      ++i;
      if (i < list.size() && list[i] == '\n') ++i;
    } else if (i < list.size() && list[i] != '\x1A') {
      ++i;
    }
  }
  // A list of nothing but empty lines still hands on the last one it read.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> SplitCrLf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t p = text.find("\r\n"); p != std::string_view::npos; p = text.find("\r\n")) {
    lines.emplace_back(text.substr(0, p));
    text.remove_prefix(p + 2);
  }
  CWFUZZ_CHECK(text.empty(), "the copy ends in the middle of a line");
  return lines;
}

// Whether `text` is a size and date as the copy shows them: a size of one of the CD's
// files right-aligned in 10 characters, a space, a date 'nn-nn-nn' and a space.
bool IsStamp(std::string_view text) {
  if (text.size() != 20 || text[10] != ' ' || text[19] != ' ') return false;
  for (std::size_t i : {11, 12, 14, 15, 17, 18}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (text[13] != '-' || text[16] != '-') return false;
  const std::string_view number = text.substr(0, 10);
  const std::size_t digits = number.find_first_not_of(' ');
  if (digits == std::string_view::npos) return false;
  for (const char* size : {"123456", "0", "17", "3", "999", "5", "1"}) {
    if (number.substr(digits) == size) return true;
  }
  return false;
}

// Code page 437 letters beyond ASCII, as ranges of bytes.
bool IsCp437Letter(unsigned char c) {
  return (c >= 0x80 && c <= 0x9A) || c == 0x9F || (c >= 0xA0 && c <= 0xA7) || (c >= 0xE0 && c <= 0xEB) ||
         c == 0xED || c == 0xEE || c == 0xFC;
}

bool IsEntry(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '-') return false;
  const std::string_view word = line.substr(0, line.find(' '));
  if (word.back() == '/' || word.back() == '\\') return false;
  bool named = false;
  for (char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    if (ch == '*' || ch == '?' || ch == '<' || ch == '>' || ch == '|' || ch == '"') return false;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsCp437Letter(c)) named = true;
  }
  return named;
}

// Whether a file entry's text after its name and spaces plainly begins with a size and a
// date of its own: digits, spaces, then 'nn-nn-nn' with both first parts 01 to 12 (a
// day and a month in either order) and a space or the line's end after it.
bool PlainlyCarriesSizeDate(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  std::size_t at = line.find_first_not_of(' ', space);
  if (at == std::string_view::npos) return false;
  const std::size_t digitsAt = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at == digitsAt || at >= line.size() || line[at] != ' ') return false;
  at = line.find_first_not_of(' ', at);
  if (at == std::string_view::npos || line.size() - at < 8) return false;
  const std::string_view date = line.substr(at, 8);
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  if (date[2] != '-' || date[5] != '-') return false;
  auto dayOrMonth = [&](std::size_t i) {
    const int value = (date[i] - '0') * 10 + (date[i + 1] - '0');
    return value >= 1 && value <= 12;
  };
  return dayOrMonth(0) && dayOrMonth(3) && (line.size() == at + 8 || line[at + 8] == ' ');
}

// A copied line is its list line. For a file entry with size and date asked for, it
// may instead hold a stamp (IsStamp) that stands behind the entry's first word and
// every space after it; taking the stamp out gives the list line back, but for a space
// that ends a line of only a name. Such a line gets that space even without a stamp.
void CheckCopiedLine(const std::string& source, const std::string& copied, bool sizeDate) {
  const bool entry = IsEntry(source);
  if (!sizeDate || !entry) {
    CWFUZZ_CHECK(copied == source, "a line was changed in the copy");
    return;
  }
  if (PlainlyCarriesSizeDate(source)) {
    CWFUZZ_CHECK(copied == source, "a line that carries its own size and date got a second pair");
    return;
  }
  const bool onlyName = source.find(' ') == std::string::npos;
  const std::string unstamped = onlyName ? source + ' ' : source;
  if (copied == unstamped) return;
  CWFUZZ_CHECK(copied.size() == unstamped.size() + 20, "size and date are not 20 characters");
  const std::size_t nameEnd = unstamped.find(' ');
  bool found = false;
  for (std::size_t at = nameEnd + 1; at + 20 <= copied.size() && !found; ++at) {
    const bool onlySpacesBefore = copied.find_first_not_of(' ', nameEnd) >= at;
    const bool noSpaceAfter = at + 20 == copied.size() || copied[at + 20] != ' ';
    found = onlySpacesBefore && noSpaceAfter && IsStamp(std::string_view(copied).substr(at, 20)) &&
            copied.substr(0, at) + copied.substr(at + 20) == unstamped;
  }
  CWFUZZ_CHECK(found, "size and date are not behind the name and its spaces, laid out as '    123456 05-03-95 '");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 3) return 0;
  MakeCd();
  cwfuzz::ResetProgramState();
  cwfuzz::QuietConsole();

  const auto flags = static_cast<std::uint8_t>(bytes[0]);
  std::size_t descriptionLength = static_cast<std::uint8_t>(bytes[1]);
  std::size_t prefixLength = static_cast<std::uint8_t>(bytes[2]) % 16;
  bytes.remove_prefix(3);
  descriptionLength = std::min(descriptionLength, bytes.size());
  const cw::ShortString description(bytes.substr(0, descriptionLength));
  bytes.remove_prefix(descriptionLength);
  prefixLength = std::min(prefixLength, bytes.size());
  const cw::ShortString prefix(bytes.substr(0, prefixLength));
  bytes.remove_prefix(prefixLength);
  std::string listBytes;
  if ((flags & 32) != 0) {
    // Ends a few bytes before or after 65536, so that the line ends and the lines
    // that follow meet the buffer's end in every position.
    listBytes.assign(65528 + prefixLength, 'F');
    listBytes += "\r\n";
  }
  listBytes.append(bytes);
  const std::string_view list = listBytes;

  cw::cordwain::CdSettings s;
  s.areaPrefix = prefix;
  // DIRS.BAD ("List Created") goes into the output directory: keep it in the scratch one.
  s.outputDir = cw::ShortString(cwfuzz::ScratchPath(""));
  s.insertSizeDate = (flags & 1) != 0;
  s.insertAreaHeader = (flags & 2) != 0;
  const bool feed = (flags & 4) != 0;
  const cw::ShortString cdDir((flags & 8) != 0 ? "D:\\SUB\\" : "D:\\");
  s.createMissingLists = (flags & 16) != 0;

  // DIRS.BAD (a built list is logged there) goes to the scratch directory too.
  s.outputDir = cw::ShortString(cwfuzz::ScratchDir() + "/");
  cw::cordwain::RunState run;
  run.scratchFileName = cwfuzz::ScratchPath("SCRATCH.TMP");
  run.fileList.Bind(cwfuzz::ScratchPath("FILELIST.TXT"));
  run.fileList.Create(cw::Io::kUnchecked);
  run.summary.Bind(cwfuzz::ScratchPath("FILELIST.SUM"));
  run.summary.Create(cw::Io::kUnchecked);
  CWFUZZ_CHECK(cw::IoResult() == 0, "scratch outputs could not be made");

  const std::string listPath = cwfuzz::ScratchPath("FILES.BBS");
  const std::string copyPath = cwfuzz::ScratchPath("COPY.BBS");
  cwfuzz::WriteBytes(listPath, list);
  std::error_code ignored;
  fs::remove(copyPath, ignored);

  const bool read = cw::cordwain::ProcessFileList(
      {cw::ShortString("001"), cdDir, cw::ShortString(listPath), description, cw::ShortString(copyPath)},
      cw::cordwain::ListCopy::kMade, feed ? cw::cordwain::FileListFeed::kFed : cw::cordwain::FileListFeed::kNone, s,
      run);
  CWFUZZ_CHECK(cw::PendingIoCode() == 0, "a failure was left pending");
  cw::cordwain::CommitStagedOutputs();  // the copy under its own name, as at the end of a run
  cwfuzz::CloseQuietly(run.fileList);
  cwfuzz::CloseQuietly(run.summary);

  if (list.size() > 1) {
    CWFUZZ_CHECK(read, "a list of more than one byte was not read");
    std::string copy = cwfuzz::ReadBytes(copyPath);
    if (s.insertAreaHeader) {
      // An empty line, the heading line (a short string, cut at 255) and another empty
      // line: the heading's line ends are never cut away.
      const std::string header =
          "\r\n" + cw::ShortString(" " + prefix.str() + "001   " + description.str()).str() + "\r\n\r\n";
      CWFUZZ_CHECK(copy.compare(0, header.size(), header) == 0, "the copy does not begin with the area header");
      copy.erase(0, header.size());
    }
    const std::vector<std::string> expected = LinesAfterLeadingEmpty(list);
    const std::vector<std::string> copied = SplitCrLf(copy);
    CWFUZZ_CHECK(copied.size() == expected.size(), "the copy's line count differs from the list's");
    for (std::size_t i = 0; i < copied.size(); ++i) CheckCopiedLine(expected[i], copied[i], s.insertSizeDate);

    // FILELIST.TXT: the box, two empty lines after a heading, the same lines as the
    // copy, and two empty lines to end the section; FILELIST.SUM: the area's line with
    // its count of file entries.
    if (feed) {
      const cw::ShortString areaName(prefix.str() + "001");
      std::string wanted;
      for (const std::string& boxLine : cw::cordwain::FileListBox(areaName, description)) wanted += boxLine + "\r\n";
      if (s.insertAreaHeader) wanted += "\r\n\r\n";
      for (const std::string& line : copied) wanted += line + "\r\n";
      if (!copied.back().empty()) wanted += "\r\n";
      wanted += "\r\n";
      CWFUZZ_CHECK(cwfuzz::ReadBytes(cwfuzz::ScratchPath("FILELIST.TXT")) == wanted,
                   "FILELIST.TXT differs from the copy");
      std::int32_t entries = 0;
      for (const std::string& line : expected) entries += IsEntry(line);
      CWFUZZ_CHECK(cwfuzz::ReadBytes(cwfuzz::ScratchPath("FILELIST.SUM")) ==
                       cw::cordwain::SummaryLine(areaName, description, entries) + "\r\n",
                   "FILELIST.SUM does not count the list's file entries");
    }
  }
  return 0;
}
