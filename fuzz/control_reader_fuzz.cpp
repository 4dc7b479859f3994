// The control-file reader over arbitrary control files (headers and bodies of both
// dialects), through the real file layer and through the in-memory line source, and
// the area list written from what was read.
//
// Input: the first line is the argument text (switches and line format); the rest is
// the control file. An argument text beginning with "#" puts nearly 64 KB of comment
// lines in front of the control file, so that its lines meet the end of the file
// layer's buffer in every position. The bytes also give keys for a sorted list of
// many entries (more than one run of the sorted order).
//
// Properties: the file read in blocks and the bytes read in memory give the same lines
// (each valid until it is let go) and the same areas; the output holds "[CLS]" and exactly one line
// per listed area, each the line of the formatter's rules and none showing more than
// 255 characters; a sorted list is in order of its key.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/area_entries.h"
#include "converter/control_reader.h"
#include "converter/line_format.h"
#include "converter/options.h"
#include "converter/run.h"
#include "support/sz_string.h"
#include "support/text_file.h"
#include "testing/fuzz_support.h"

namespace {

bool SameEntry(const quillon::AreaView& a, const quillon::AreaView& b) {
  return a.tag == b.tag && a.accessLevel == b.accessLevel && a.accessKeys == b.accessKeys &&
         a.description == b.description;
}

void ReadOptions(std::string_view argumentText, quillon::ConverterOptions& options, quillon::AreaEntries& entries) {
  quillon::ReadSwitches(argumentText, options);
  options.lineFormat = quillon::LineFormatFrom(argumentText);
  entries.SetOrder(options.sorted, options.sortByDescription);
}

// Many entries of few distinct keys (letters in both cases, some longer than the
// 8 bytes compared first) into a sorted list: keys in order, and among keys equal but
// for letter case the entry added later first.
void CheckSortedOrder(std::string_view bytes) {
  quillon::AreaEntries sorted;
  sorted.SetOrder(true, false);
  const std::size_t count = std::min<std::size_t>(bytes.size() / 2, 2000);
  for (std::size_t i = 0; i < count; ++i) {
    const auto b0 = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto b1 = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    std::string key(b0 % 12, 'x');
    for (std::size_t j = 0; j < key.size(); ++j) key[j] = "aAbB"[(b1 >> ((j % 4) * 2)) & 3];
    CWFUZZ_CHECK(sorted.Insert(quillon::MakeAreaEntry(key, "", "", std::to_string(i))), "insert refused");
  }
  CWFUZZ_CHECK(sorted.Count() == count, "sorted list lost entries");
  for (std::size_t i = 1; i < sorted.Count(); ++i) {
    const quillon::AreaView a = sorted.At(i - 1);
    const quillon::AreaView b = sorted.At(i);
    const int order = cw::SzCompareNoCase(std::string(a.tag).c_str(), std::string(b.tag).c_str());
    CWFUZZ_CHECK(order <= 0, "sorted list out of order");
    if (order == 0) {
      CWFUZZ_CHECK(std::stoul(std::string(a.description)) > std::stoul(std::string(b.description)),
                   "equal keys not latest first");
    }
  }
}

// The file's lines read in blocks of `blockSize` are the lines of its bytes in memory,
// each kept while the reading goes on (views are valid until Forget).
void CheckSameLines(const std::string& path, std::string_view bytes, std::size_t blockSize) {
  cw::TextFile file(path);
  file.OpenRead(cw::Io::kUnchecked);
  CWFUZZ_CHECK(cw::IoResult() == 0, "scratch control file did not open");
  quillon::StreamLines stream(file.Descriptor(), blockSize);
  quillon::MemoryLines memory(bytes);
  std::vector<std::pair<std::string_view, std::string>> kept;
  for (std::size_t n = 0; n <= bytes.size() + 1; ++n) {
    const bool end = memory.AtEnd();
    CWFUZZ_CHECK(stream.AtEnd() == end, "stream and memory lines end at different places");
    const std::string_view line = memory.NextLine();
    const std::string_view streamed = stream.NextLine();
    CWFUZZ_CHECK(streamed == line, "stream and memory lines differ");
    kept.emplace_back(streamed, std::string(line));
    if (n % 7 == 6) {
      for (const auto& [view, copy] : kept) CWFUZZ_CHECK(view == copy, "a line given changed before Forget");
      kept.clear();
      stream.Forget();
    }
    if (end) break;
  }
  for (const auto& [view, copy] : kept) CWFUZZ_CHECK(view == copy, "a line given changed before Forget");
  file.Close(cw::Io::kUnchecked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cwfuzz::ResetProgramState();
  cwfuzz::QuietConsole();

  std::size_t firstEnd = bytes.find_first_of("\r\n");
  if (firstEnd == std::string_view::npos) firstEnd = bytes.size();
  const std::string_view argumentText = bytes.substr(0, firstEnd);
  std::string controlBytes;
  if (!argumentText.empty() && argumentText[0] == '#') {
    const std::string comment = "; " + std::string(96, 'c') + "\r\n";
    while (controlBytes.size() + comment.size() < 65536 - 16) controlBytes += comment;
    controlBytes.append(argumentText.size() % 24, ' ');
  }
  controlBytes.append(bytes.substr(std::min(bytes.size(), firstEnd + 1)));
  const std::string_view control = controlBytes;

  // From the file, read as the converter reads it, in blocks small enough that lines
  // meet their ends in every position.
  quillon::ConverterOptions options;
  quillon::AreaEntries entries;
  ReadOptions(argumentText, options, entries);
  const std::string controlPath = cwfuzz::ScratchPath("FILEAREA.CTL");
  cwfuzz::WriteBytes(controlPath, control);
  cw::TextFile file(controlPath);
  file.OpenRead(cw::Io::kUnchecked);
  CWFUZZ_CHECK(cw::IoResult() == 0, "scratch control file did not open");
  quillon::StreamLines streamLines(file.Descriptor(), 512 + (size > 0 ? data[size - 1] : 0u) * 3);
  const quillon::AreaTally tally = quillon::ReadAreas(streamLines, options, entries, cw::ConsoleOut());
  file.Close(cw::Io::kUnchecked);
  CheckSameLines(controlPath, control, 512 + (size > 1 ? data[size - 2] : 0u));
  CWFUZZ_CHECK(tally.listed == static_cast<long long>(entries.Count()), "the tally lists another count");
  CWFUZZ_CHECK(tally.read == tally.listed + tally.withoutAccess2 + tally.withoutAccess3 + tally.otherKind + tally.overflow,
               "areas read that are neither listed nor left out for a reason");
  CWFUZZ_CHECK(quillon::LeftOutText(tally, options).empty() == (tally.listed == tally.read),
               "a left-out line without areas left out, or none with them");

  // From memory: the same areas.
  quillon::ConverterOptions memoryOptions;
  quillon::AreaEntries memoryEntries;
  ReadOptions(argumentText, memoryOptions, memoryEntries);
  quillon::MemoryLines memoryLines(control);
  quillon::ReadAreas(memoryLines, memoryOptions, memoryEntries, cw::ConsoleOut());
  CWFUZZ_CHECK(memoryEntries.Count() == entries.Count(), "stream and memory readers list different counts");
  CWFUZZ_CHECK(memoryOptions.areaCount == options.areaCount, "stream and memory readers count different areas");
  CWFUZZ_CHECK(memoryOptions.acsDialect == options.acsDialect, "stream and memory readers see different dialects");
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    CWFUZZ_CHECK(SameEntry(entries.At(i), memoryEntries.At(i)), "stream and memory readers list different areas");
  }
  CWFUZZ_CHECK(entries.Count() <= static_cast<std::size_t>(options.areaCount), "more areas listed than counted");

  if (entries.Sorted()) {
    for (std::size_t i = 1; i < entries.Count(); ++i) {
      const quillon::AreaView a = entries.At(i - 1);
      const quillon::AreaView b = entries.At(i);
      const std::string ka(options.sortByDescription ? a.description : a.tag);
      const std::string kb(options.sortByDescription ? b.description : b.tag);
      CWFUZZ_CHECK(cw::SzCompareNoCase(ka.c_str(), kb.c_str()) <= 0, "sorted list out of order");
    }
  }

  CheckSortedOrder(bytes);

  // The area list: "[CLS]", then one line per entry, each the line of the formatter's
  // rules.
  std::string written;
  quillon::AppendAreaList(written, options, entries);
  CWFUZZ_CHECK(written.compare(0, 5, "[CLS]") == 0, "the area list does not begin with [CLS]");
  std::size_t lines = 0;
  std::size_t from = 5;
  for (std::size_t end = written.find("\r\n", from); end != std::string::npos; end = written.find("\r\n", from)) {
    const std::string_view line = std::string_view(written).substr(from, end - from);
    CWFUZZ_CHECK(cwfuzz::ShownLength(line) <= cw::kShortMax, "an area line shows more than 255 characters");
    if (lines < entries.Count()) {
      CWFUZZ_CHECK(line == quillon::FormatAreaLine(options.lineFormat, entries.At(lines), options),
                   "an area line differs from the formatter's rules");
    }
    ++lines;
    from = end + 2;
  }
  CWFUZZ_CHECK(from == written.size(), "the area list ends in the middle of a line");
  CWFUZZ_CHECK(lines == entries.Count(), "the area list does not hold one line per listed area");
  return 0;
}
