// Descriptions from inside the archives of a built list (`cordwain --diz`): the
// FILE_ID.DIZ (else DESC.SDI) that shareware archives carry at their top level, read
// through libarchive without writing anything to disk, and cleaned to the FILE_ID.DIZ
// convention of at most 10 lines of at most 45 characters.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cw::cordwain {

/// Most lines and characters per line a description keeps (the FILE_ID.DIZ convention).
inline constexpr std::size_t kDescriptionLinesMax = 10;
inline constexpr std::size_t kDescriptionWidthMax = 45;
/// Most bytes of a description entry read from an archive.
inline constexpr std::size_t kDescriptionBytesMax = 64 * 1024;

/// The time a run may spend reading archives, in all, unless the environment variable
/// below gives another (in seconds, a fraction allowed: '0.5').
inline constexpr std::chrono::seconds kReadingBudget{60};
inline constexpr const char* kReadingBudgetVariable = "CORDWAIN_DIZ_SECONDS";

/// Turns `cordwain --diz` on for the run (off by default: built lists hold names only)
/// and starts its reading budget.
void SetDescriptionsFromArchives(bool on);
bool DescriptionsFromArchives();

/// Starts a reading budget of `limit` with nothing spent. Once the time spent in
/// `ArchiveDescription` reaches it, the console is told once and every later archive
/// gives "" without being opened.
void SetReadingBudget(std::chrono::steady_clock::duration limit);

/// The lines of a description file as a list shows them: control bytes dropped (a tab
/// becomes a space, an ANSI colour sequence goes whole, Ctrl-Z ends the text), CR LF, LF
/// and CR end lines, code page 437 bytes kept, each line cut at 45 characters and its
/// trailing spaces trimmed, empty lines at the start and the end dropped, 10 lines kept.
///   'Game v1\r\n  by Me  \r\n\r\n' => ['Game v1', '  by Me'];  '\x1b[1mBold\x1a!' => ['Bold']
std::vector<std::string> CleanDescription(std::string_view text);

/// True when `name` has the extension of an archive format that is looked into.
///   'GAME.ZIP', 'x.tar.gz', 'A.LZH' => true;  'README', 'A.ARJ', 'A.EXE' => false
bool MayHoldDescription(std::string_view name);

/// The raw text of the FILE_ID.DIZ (else DESC.SDI) at the top level of the archive at DOS
/// path `path`, at most `kDescriptionBytesMax` bytes; "" when the file holds none, is no
/// archive read here, is damaged, truncated, encrypted or exceeds the reading bounds (a
/// DESC.SDI read before a bound was met is kept), or when the run's budget is spent.
std::string ArchiveDescription(std::string_view path);

/// The built-list lines of one file: 'NAME ' alone, or 'NAME ' with the first line and the
/// further lines indented by `indent` spaces (an empty one as a single space), so that they
/// pass through the list as continuation lines.
///   'A.ZIP', ['Game', 'by Me'], 6 => ['A.ZIP Game', '      by Me']
std::vector<std::string> BuiltListEntry(std::string_view name, const std::vector<std::string>& description,
                                        std::size_t indent);

}  // namespace cw::cordwain
