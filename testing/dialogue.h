// Small CD-ROM trees, one per master-list layout, and helpers for running the real
// cordwain on them with the answers on standard input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.h"
#include "testing/temp_tree.h"
#include "testing/text_lines.h"

namespace cwtest {

/// The bytes ReadNumber writes for `prompt` before the first answer: the prompt, the
/// cursor save and the two restores around the (empty) blanking.
inline std::string NumberPromptBytes(const std::string& prompt) { return prompt + "\x1b[s\x1b[u\x1b[u"; }
/// The bytes ReadNumber writes before a retry after an answer of `length` characters.
inline std::string NumberRetryBytes(std::size_t length) {
  return "\x1b[u" + std::string(length, ' ') + "\x1b[u";
}
/// The clear-screen sequence that opens the preview: the dialogue's transcript ends here.
inline constexpr const char* kClearScreen = "\x1b[2J";

/// The four CD layouts, written the way such CDs are usually mounted on Linux: with
/// lower-case names, so every list goes through the host layer's case matching.
///   cd1: Hobbes OS/2 'dirs.txt' (one header line, columns: dir, description)
///   cd2: Nightowl 'night/text/dir0' (one header line, columns: description, DIRnnn)
///   cd3: Super OZ 'menu/dirdata.txt' (three lines per record, no header)
///   cd4: So Much 'winpower.cfg' (dir,description, no header)
inline void WriteCdTrees(const TempTree& tree) {
  tree.Write("cd1/dirs.txt",
             "Directory     Description\r\n"
             "OS2\\UTIL      Utilities for OS/2\r\n"
             "OS2\\GAMES     Games to pass the time\r\n"
             "\r\n");
  tree.Write("cd2/night/text/dir0",
             "NIGHTOWL DIRECTORIES\r\n"
             "Communications programs   DIR001\r\n"
             "Games                     DIR12\r\n"
             "\r\n");
  tree.Write("cd3/menu/dirdata.txt",
             "Utilities\r\nUTILS\r\nFILES.BBS\r\n"
             "Games\r\nGAMES\r\nFILES.BBS\r\n"
             "\r\n");
  tree.Write("cd4/winpower.cfg",
             "UTILS,Tools, small and large\r\n"
             "GAMES,Games\r\n"
             "\r\n");
  tree.MakeDirs("tmp");
  tree.MakeDirs("out");
}

/// A copy of cordwain in the tree's "bin", with a font file beside it when `withFont`,
/// so that the start-up's font check does not depend on the build directory.
inline std::string InstallProgram(const TempTree& tree, bool withFont) {
  tree.MakeDirs("bin");
  std::string program = tree.Path("bin/cordwain");
  std::filesystem::copy_file(CORDWAIN_BINARY, program, std::filesystem::copy_options::overwrite_existing);
  if (withFont) tree.Write("bin/Normal.88", std::string(2048, '\0'));
  return program;
}

/// The options of a dialogue run: drive D on `cdDir` of the tree, E on its "out", TEMP
/// on "tmp", and the working directory "cwd", so a test can see that nothing was written.
/// The drive roots that do not exist are made, empty: the drive question refuses a drive
/// that names nothing.
inline RunOptions DialogueOptions(const TempTree& tree, const std::string& cdDir, const std::string& answers) {
  tree.MakeDirs("cwd");
  for (const std::string& root : {cdDir, std::string("out")}) {
    if (!std::filesystem::exists(tree.Path(root))) tree.MakeDirs(root);
  }
  RunOptions opts;
  opts.input = answers;
  opts.env["DOS_DRIVE_D"] = tree.Path(cdDir);
  opts.env["DOS_DRIVE_E"] = tree.Path("out");
  opts.env["TEMP"] = tree.Path("tmp");
  opts.cwd = tree.Path("cwd");
  return opts;
}

/// Runs an installed copy of cordwain (font present) with the options above.
inline RunResult RunCordwain(const TempTree& tree, const std::string& cdDir, const std::string& answers) {
  return RunProgram(InstallProgram(tree, true), DialogueOptions(tree, cdDir, answers));
}

/// True when the directory holds no entry at all.
inline bool IsEmptyDir(const std::string& hostDir) {
  return std::filesystem::is_directory(hostDir) && std::filesystem::is_empty(hostDir);
}

/// The answers joined one a line, as a sysop's answers file holds them.
inline std::string Answers(const std::vector<std::string>& lines) { return EachEndedBy(lines, "\n"); }

/// What the program wrote before the preview's clear-screen (all of it when none).
inline std::string BeforePreview(const std::string& output) {
  return output.substr(0, output.find(kClearScreen));
}

}  // namespace cwtest
