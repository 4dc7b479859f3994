// The converter's run, step by step: banner and usage, the command line, the control
// file read to its end into the area list, then the output file written from it.
//
// The output file is not touched before the whole control file has been read, so a
// run that stops while reading (a missing file, a read error) leaves an existing
// output as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "converter/area_entries.h"
#include "converter/control_reader.h"
#include "converter/options.h"
#include "support/text_file.h"

namespace quillon {

/// The one-line banner: the program's name, what it is and its version (with CR LF).
std::string BannerText();
/// The usage text: 22 rows, the last without a line end.
std::string UsageText();

/// Writes the banner to the console.
void WriteBanner();
/// Writes the usage text and ends the program with exit code 0.
[[noreturn]] void EndWithUsage();

/// Reads the switches and the line format from the argument text into `options` and
/// sets the order of `entries` from them.
void ReadCommandLine(ConverterOptions& options, AreaEntries& entries);

/// Opens the control file (the first argument) for reading: a file, a pipe or FIFO, or
/// a device such as /dev/stdin. A failure stops the run with its run-time error before
/// anything more is written; so does an output (the second argument) that names the
/// same file, with a line saying so and code 5.
void OpenControlFile(cw::TextFile& control);

/// Closes the control file; a failure stops the run with its run-time error.
void CloseControlFile(cw::TextFile& control);

/// Writes "Creating ... from ...", "Sorting.    " when sorted, and "Using format "..."".
void AnnounceRun(const ConverterOptions& options);

/// Reads every area of the control file into `entries`, showing the count as it goes,
/// then the line of `LeftOutText` when areas were left out.
void ReadAllAreas(cw::TextFile& control, ConverterOptions& options, AreaEntries& entries);

/// What became of the areas read: how many were listed, and why the others were not.
struct AreaTally {
  long long read = 0;            // area headers with a tag, of any kind
  long long listed = 0;          // entries made
  long long withoutAccess2 = 0;  // 2.xx areas without the access line of the side read
  long long withoutAccess3 = 0;  // 3.xx areas without an ACS line
  long long otherKind = 0;       // 3.xx areas of the kind this run does not list
  long long overflow = 0;        // left out of the full list
  bool countShown = false;       // the console's last text is a count ended by a lone CR
};

/// Reads every area from `lines` (MemoryLines or StreamLines) into `entries`; the count
/// and the overflow reports go to `console`. The entries copy their texts.
template <class Lines>
AreaTally ReadAreas(Lines& lines, ConverterOptions& options, AreaEntries& entries, cw::TextFile& console);

/// The console line (without its line end) that says how many areas were left out and
/// why; empty when every area read was listed.
///   'Left out 30 of 30 areas: 30 have no FileAccess line.'
std::string LeftOutText(const AreaTally& tally, const ConverterOptions& options);

/// Writes "[CLS]" and one line per entry to the output (the second argument), opened as
/// the shell's ">" opens a file: a link's target is rewritten, a device or FIFO written to.
/// A regular file (or a link's) is replaced only once the whole list is written: a run
/// that fails writing leaves it as it was.
void WriteAreaList(const ConverterOptions& options, const AreaEntries& entries);

/// Appends the area list to `out`: "[CLS]" without a line end, then each entry's line
/// (the format compiled once) and CR LF. When `flush` is given, it is called whenever
/// `out` holds 64 KB or more, and empties it.
void AppendAreaList(std::string& out, const ConverterOptions& options, const AreaEntries& entries,
                    const std::function<void(std::string&)>& flush = {});

}  // namespace quillon
