// Helpers shared by the fuzz targets: one private scratch directory per process, files
// written and read back through the standard library, and the program-wide records put
// back to their start so that every input runs on its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "generator/cd_settings.h"
#include "generator/run_outputs.h"
#include "generator/staged_outputs.h"
#include "support/text_file.h"

namespace cwfuzz {

/// Stops the fuzzer with a message when a property does not hold (libFuzzer keeps the input).
#define CWFUZZ_CHECK(condition, what)                                                    \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "property violated: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

/// The process's own scratch directory (made once), without a trailing slash. In memory
/// (/dev/shm) where there is one: a disk file system writes back every truncated file
/// on closing it, which slows a target that writes files down to a few hundred inputs a
/// second.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string pattern = "/dev/shm/cwfuzz.XXXXXX";
    bool made = mkdtemp(pattern.data()) != nullptr;
    if (!made) {
      pattern = "/tmp/cwfuzz.XXXXXX";
      made = mkdtemp(pattern.data()) != nullptr;
    }
    if (!made) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string removed;
    removed = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::permissions(removed, std::filesystem::perms::all, ignored);
      std::filesystem::remove_all(removed, ignored);
    });
    return pattern;
  }();
  return dir;
}

/// `ScratchDir()` + "/" + name.
inline std::string ScratchPath(std::string_view name) { return ScratchDir() + "/" + std::string(name); }

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The length of an area-list line with each "[[" counted once, as MECCA shows it (the
/// converter writes every "[" of a value twice); never less than what is shown.
inline std::size_t ShownLength(std::string_view line) {
  std::size_t pairs = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '[' && line[i + 1] == '[') {
      ++pairs;
      ++i;
    }
  }
  return line.size() - pairs;
}

/// Closes a program-wide file quietly, whatever state the last input left it in.
inline void CloseQuietly(cw::TextFile& file) {
  if (file.IsOpen()) file.Close(cw::Io::kUnchecked);
  (void)cw::IoResult();
}

/// Clears any pending I/O code and the staged outputs the last input left; each input
/// makes its own settings and run, which close their files when it ends.
inline void ResetProgramState() {
  (void)cw::IoResult();
  cw::cordwain::DiscardStagedOutputs();
  (void)cw::IoResult();
}

/// The console's output sent to a scratch file instead of the fuzzer's own output;
/// emptied on every call, so that a long fuzzing run does not fill the disk.
inline void QuietConsole() {
  cw::TextFile& out = cw::ConsoleOut();
  if (out.Name().empty()) out.Bind(ScratchPath("console.out"));
  out.Create(cw::Io::kUnchecked);
  (void)cw::IoResult();
}

/// The console's input read from a scratch file holding `answers`, as from a redirected
/// console (the input stops at the file's end); gives the file's path.
inline std::string AnswerFrom(std::string_view answers) {
  const std::string path = ScratchPath("answers.txt");
  WriteBytes(path, answers);
  cw::TextFile& in = cw::ConsoleIn();
  in.Bind(path);
  in.OpenRead(cw::Io::kUnchecked);
  CWFUZZ_CHECK(cw::IoResult() == 0, "scratch answers did not open");
  in.SetStopAtEnd(true);
  return path;
}

/// Splits `bytes` at each `separator` into at most `count` fields (the last takes the rest).
template <std::size_t N>
inline void SplitFields(std::string_view bytes, char separator, std::string_view (&fields)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i + 1 == N) {
      fields[i] = bytes;
      bytes = {};
      break;
    }
    std::size_t cut = bytes.find(separator);
    if (cut == std::string_view::npos) {
      fields[i] = bytes;
      bytes = {};
    } else {
      fields[i] = bytes.substr(0, cut);
      bytes.remove_prefix(cut + 1);
    }
  }
}

}  // namespace cwfuzz
