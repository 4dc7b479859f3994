// For the converter's tests: quillon's whole run in this process, on a control file and
// an output named on its command line, with a failure armed at one of its steps. Called
// inside EXPECT_EXIT: the run ends the process, by its exit code.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "converter/run.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/text_file.h"

namespace quillon::in_process {

/// Runs `quillon CONTROL OUTPUT` step by step: `beforeReading` is called once the
/// control file is open, `beforeWriting` once it is read whole and the console flushed.
/// Ends the process with 0 when the run gets through.
[[noreturn]] inline void RunQuillonHere(std::string control, std::string output,
                                        const std::function<void()>& beforeReading,
                                        const std::function<void()>& beforeWriting) {
  // The console of the stopped run is not the test's output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(99);
  std::string program = "quillon";
  char* argv[] = {program.data(), control.data(), output.data(), nullptr};
  cw::StartSupport(cw::ProgramKind::kConverter, 3, argv);
  cw::BindConsole();
  ConverterOptions options;
  AreaEntries entries;
  ReadCommandLine(options, entries);
  cw::TextFile file;
  OpenControlFile(file);
  beforeReading();
  ReadAllAreas(file, options, entries);
  cw::ConsoleOut().Flush(cw::Io::kChecked);
  beforeWriting();
  WriteAreaList(options, entries);
  std::_Exit(0);
}

}  // namespace quillon::in_process
