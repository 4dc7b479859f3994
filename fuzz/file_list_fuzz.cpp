// The file-list builder over arbitrary lists: every line through `ProcessListLine`, with
// size and date looked up in a small real directory (drive D), the copy beside the
// control file, FILELIST.TXT and FILELIST.SUM.
//
// Input: byte 0 holds the flags (bit 0 size and date, bit 1 area header, bit 2 feed
// FILELIST.TXT, bit 3 the sub-directory as the area's directory, bit 4 build missing
// lists), byte 1 the length of the description and byte 2 the length of the area
// prefix that follow it; the rest is the list.
//
// Property: the copy holds one line per line of the list after its leading empty
// ones (one empty line for a list of nothing but empty lines), and nothing else
// besides the area header when one was asked for.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/file_list.h"
#include "support/text_file.h"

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
  cw::BannerFont& font = cw::Font();
  font.bytes.resize(256 * 8);
  for (std::size_t i = 0; i < font.bytes.size(); ++i) font.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  font.loaded = true;
}

// The lines of a list by the list reader's rules: CR (with a LF after it), a lone LF
// and a NUL end a line; a Ctrl-Z or the physical end ends the list.
std::size_t LinesAfterLeadingEmpty(std::string_view list) {
  std::size_t count = 0;
  bool seenText = false;
  std::size_t i = 0;
  while (i < list.size() && list[i] != '\x1A') {
    std::size_t start = i;
    while (i < list.size() && list[i] != '\r' && list[i] != '\n' && list[i] != '\0' && list[i] != '\x1A') ++i;
    if (i > start) seenText = true;
    if (seenText) ++count;
    if (i < list.size() && list[i] == '\r') {
      ++i;
      if (i < list.size() && list[i] == '\n') ++i;
    } else if (i < list.size() && list[i] != '\x1A') {
      ++i;
    }
  }
  return count;
}

std::size_t CountLineEnds(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t p = text.find("\r\n"); p != std::string_view::npos; p = text.find("\r\n", p + 2)) ++n;
  return n;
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
  const std::string_view list = bytes;

  cw::CdSettings& s = cw::Settings();
  s.insertSizeDate = (flags & 1) != 0;
  s.insertAreaHeader = (flags & 2) != 0;
  const bool feed = (flags & 4) != 0;
  const cw::ShortString cdDir((flags & 8) != 0 ? "D:\\SUB\\" : "D:\\");
  s.createMissingLists = (flags & 16) != 0;

  cw::RunState& run = cw::Run();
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

  const bool read = cw::ProcessFileList(cw::ShortString(listPath), cw::ShortString(copyPath), prefix,
                                        cw::ShortString("001"), description, true, feed, cdDir);
  CWFUZZ_CHECK(cw::PendingIoCode() == 0, "a failure was left pending");
  cwfuzz::CloseQuietly(run.fileList);
  cwfuzz::CloseQuietly(run.summary);

  if (list.size() > 1) {
    CWFUZZ_CHECK(read, "a list of more than one byte was not read");
    std::string copy = cwfuzz::ReadBytes(copyPath);
    if (s.insertAreaHeader) {
      // The header is one short string: CR LF, the title line, CR LF, CR LF (cut at 255).
      const std::string header =
          cw::ShortString("\r\n " + prefix.str() + "001   " + description.str() + "\r\n\r\n").str();
      CWFUZZ_CHECK(copy.compare(0, header.size(), header) == 0, "the copy does not begin with the area header");
      copy.erase(0, header.size());
    }
    const std::size_t expected = std::max<std::size_t>(1, LinesAfterLeadingEmpty(list));
    CWFUZZ_CHECK(CountLineEnds(copy) == expected, "the copy's line count differs from the list's");
  }
  return 0;
}
