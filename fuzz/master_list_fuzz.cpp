// The master-list record reader of each CD layout over arbitrary lists, and the column
// proposal of the columns lists over arbitrary sample lines. Property (besides the
// reader moving on): no directory field holds "/" or ends with two separators.
//
// Input: byte 0 picks the layout (an entry of the layout table), bytes 1 and 2 the second
// column (low byte first), byte 3 bit 0 `pathOnLeft` and bit 1 a list that begins with
// nearly 64 KB of filler lines (so that its records meet the end of the file layer's
// buffer); the rest is the master list.
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/master_list.h"
#include "support/text_file.h"
#include "testing/fuzz_support.h"

namespace {

// More records than any list the fuzzer writes holds lines; a reader that does not
// move on at the end of the list would otherwise hold the input for good.
constexpr std::size_t kRecordLimit = 200000;

void CheckProposal(std::string_view sample) {
  const std::uint16_t column = cw::cordwain::ProposeSecondColumn(sample);
  if (column == 0) {
    CWFUZZ_CHECK(sample.find("   ") == std::string_view::npos, "no proposal although the line has a gap");
    return;
  }
  // The caret stands behind the gap: the characters before it end with three spaces.
  CWFUZZ_CHECK(column >= 4, "proposal inside the first three characters");
  // The columns are the characters before the caret and those from it on.
  if (column - 1u <= sample.size()) {
    CWFUZZ_CHECK(cw::cordwain::FirstColumn(sample, column) == cw::ShortString(sample.substr(0, column - 1u)),
                 "first column is not the characters before the caret");
    CWFUZZ_CHECK(cw::cordwain::SecondColumn(sample, column) == cw::ShortString(sample.substr(column - 1u)),
                 "second column is not the characters from the caret on");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 4) return 0;
  cwfuzz::ResetProgramState();
  cwfuzz::QuietConsole();

  cw::cordwain::CdSettings s;
  // The dialogue only ever sets the known layouts.
  s.cdType = cw::cordwain::kCdLayouts[static_cast<std::uint8_t>(bytes[0]) % cw::cordwain::kCdLayouts.size()].type;
  s.secondColumn = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[1]) |
                                              (static_cast<std::uint8_t>(bytes[2]) << 8));
  s.pathOnLeft = (bytes[3] & 1) != 0;
  std::string listBytes;
  if ((bytes[3] & 2) != 0) {
    const std::string filler(99, 'F');
    while (listBytes.size() + 101 < 65536 - 8) listBytes += filler + "\r\n";
    listBytes.append(static_cast<std::uint8_t>(bytes[2]) % 16, ' ');
  }
  listBytes.append(bytes.substr(4));
  const std::string_view list = listBytes;

  const std::string path = cwfuzz::ScratchPath("master.lst");
  cwfuzz::WriteBytes(path, list);
  cw::TextFile file;
  file.Bind(path);
  file.OpenRead(cw::Io::kUnchecked);
  CWFUZZ_CHECK(cw::IoResult() == 0, "scratch list did not open");

  // The run's loop: records are handled while the reader says the record read is an
  // area, the list's last one included.
  std::size_t records = 0;
  bool isArea = true;
  while (isArea && records < kRecordLimit) {
    const cw::cordwain::MasterRecord record = cw::cordwain::ReadMasterRecord(file, s);
    isArea = record.isArea;
    ++records;
    // A record that is no area is one read at the end of the list.
    CWFUZZ_CHECK(isArea || file.AtEnd(cw::Io::kUnchecked), "a record inside the list is no area");
    CWFUZZ_CHECK(record.dirName.size() <= cw::kShortMax && record.description.size() <= cw::kShortMax,
                 "record field longer than a short string");
    // The directory field as the run uses it: "/" read as "\", one separator at most at
    // its end.
    CWFUZZ_CHECK(record.dirName.str().find('/') == std::string::npos, "a directory field holds a slash");
    CWFUZZ_CHECK(record.dirName.size() < 2 || record.dirName.str().substr(record.dirName.size() - 2) != "\\\\",
                 "a directory field ends with two separators");
    CheckProposal(record.description);
    CheckProposal(record.dirName);
    (void)cw::cordwain::NightowlDirName(record.dirName);
  }
  // Every record takes at least one line, and a list has at most one line per byte.
  CWFUZZ_CHECK(records <= list.size() + 1, "the reader did not reach the end of the list");
  cwfuzz::CloseQuietly(file);

  // The proposal and the column split over each raw line of the input as a sample.
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view line = list.substr(start, std::min<std::size_t>(end - start, cw::kShortMax));
    CheckProposal(line);
    (void)cw::cordwain::FirstColumn(line, s.secondColumn);
    (void)cw::cordwain::SecondColumn(line, s.secondColumn);
    start = end + 1;
  }
  return 0;
}
