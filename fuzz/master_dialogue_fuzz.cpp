// The master list's part of the dialogue over arbitrary answers and lists: the list's
// name asked for (and asked again while it cannot be opened), its first lines shown,
// the header lines counted, and the column questions of the columns lists.
//
// Input: byte 0 picks the layout (bits 0-1: an entry of the layout table) and whether the defaults are
// accepted (bit 2); then the answers, up to the first NUL byte; then the master list,
// stored as the layout's default list on drive D.
//
// The answers are followed by enough of their own (an empty line, the list's name, a
// number and a Yes, four times) that every question is answered, since the dialogue
// asks again until it gets an answer it can use. Every name typed stays in the scratch
// directory: drives C and D both lie there, the working directory is drive D's root
// (relative names cannot climb out of it) and "/" is taken as "\" (a host path would
// reach the whole machine). The target changes its working directory: give it
// absolute paths.
//
// Properties: the dialogue ends with the list standing behind its header lines; a
// path seen on one side only of the sample line decides the sides, and with the
// defaults accepted the layout decides them otherwise.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/master_list.h"
#include "support/text_file.h"
#include "testing/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Cd() {
  static const fs::path cd = [] {
    const fs::path root = cwfuzz::ScratchPath("cd");
    fs::create_directories(root / "Night" / "Text");
    fs::create_directories(root / "Menu");
    setenv("DOS_DRIVE_C", root.c_str(), 1);
    setenv("DOS_DRIVE_D", root.c_str(), 1);
    fs::current_path(root);
    return root;
  }();
  return cd;
}

bool HasBackslash(std::string_view s) { return s.find('\\') != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  const fs::path& cd = Cd();
  cwfuzz::ResetProgramState();
  cwfuzz::QuietConsole();

  cw::cordwain::CdSettings s;
  const auto flags = static_cast<std::uint8_t>(bytes[0]);
  const cw::cordwain::CdLayout& layout = cw::cordwain::kCdLayouts[(flags & 3u) % cw::cordwain::kCdLayouts.size()];
  s.cdType = layout.type;
  s.acceptDefaults = (flags & 4) != 0;
  s.cdDrive = "D:";
  bytes.remove_prefix(1);
  const std::size_t nul = bytes.find('\0');
  std::string answers(bytes.substr(0, nul));
  const std::string_view list = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
  for (char& c : answers) {
    if (c == '/') c = '\\';
  }
  // A Ctrl-Z ends the answers: the added ones go in front of it.
  answers.resize(std::min(answers.size(), answers.find('\x1A')));
  const std::string listName = "D:" + std::string(layout.defaultList);
  for (int i = 0; i < 4; ++i) answers += "\r\n\r\n" + listName + "\r\n7\r\nY";
  answers += "\r\n";

  std::string listFile(layout.defaultList.substr(1));
  for (char& c : listFile) {
    if (c == '\\') c = '/';
  }
  cwfuzz::WriteBytes((cd / listFile).string(), list);
  cwfuzz::AnswerFrom(answers);

  cw::TextFile master;
  cw::cordwain::OpenMasterList(master, s);
  CWFUZZ_CHECK(cw::PendingIoCode() == 0, "the dialogue left a failure pending");
  CWFUZZ_CHECK(master.IsOpen(), "the master list is not open after its dialogue");

  // The list stands behind its header lines: the next line is line headerLines + 1 of
  // the file that was opened.
  const cw::ShortString next = master.ReadLine(cw::Io::kUnchecked);
  {
    cw::TextFile again(master.Name());
    again.OpenRead(cw::Io::kUnchecked);
    for (std::uint32_t i = 0; i < s.headerLines; ++i) (void)again.ReadLine(cw::Io::kUnchecked);
    CWFUZZ_CHECK(again.ReadLine(cw::Io::kUnchecked) == next, "the list does not stand behind its header lines");
    again.Close(cw::Io::kUnchecked);
  }

  if (layout.form == cw::cordwain::RecordForm::kColumns) {
    // The sample is line headerLines + 1 as the column questions read it.
    cw::TextFile again(master.Name());
    again.OpenRead(cw::Io::kUnchecked);
    cw::ShortString sample;
    for (std::uint32_t i = 0; i <= s.headerLines; ++i) sample = again.ReadLine(cw::Io::kUnchecked);
    again.Close(cw::Io::kUnchecked);
    const bool left = HasBackslash(cw::cordwain::FirstColumn(sample, s.secondColumn));
    const bool right = HasBackslash(cw::cordwain::SecondColumn(sample, s.secondColumn));
    if (left != right) {
      CWFUZZ_CHECK(s.pathOnLeft == left && s.nameIsPath, "a path on one side only did not decide the sides");
    } else if (s.acceptDefaults) {
      CWFUZZ_CHECK(s.pathOnLeft == layout.pathOnLeft && s.nameIsPath, "defaults not taken for the sides");
    }
  }
  cwfuzz::CloseQuietly(master);
  cwfuzz::CloseQuietly(cw::ConsoleIn());
  return 0;
}
