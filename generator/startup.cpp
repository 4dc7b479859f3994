#include "generator/startup.h"

#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw {

std::string ProgramBanner() {
  return std::string("CORDWAIN ") + CORDWAIN_VERSION_TEXT +
         " - Maximus file areas from a CD-ROM master list\r\n"
         "Writes FILEAREA.CTL, copies and lists the CD's file lists.\r\n";
}

void StartUp(int argc, char** argv) {
  StartSupport(ProgramKind::kGenerator, argc, argv);

  BindConsole();
  // A key is read with the terminal in raw mode; Ctrl-C must not leave it that way.
  InstallTerminalRestore();

  InstallExitAction(ReleaseBannerFont);

  RunState& run = Run();
  run.badDirCount = 0;
  run.totalFiles = 0;

  TextFile& out = ConsoleOut();
  out.Write(ProgramBanner(), Io::kUnchecked);
  out.WriteLine("", Io::kUnchecked);

  // Only a warning: the font is needed only when FILELIST.TXT is written, and then
  // its absence stops the run with a run-time error.
  run.pathProbe = ProgramDirectory().str() + "Normal.88";
  if (!FileExists(run.pathProbe)) out.WriteLine("WARNING: could not find file \"Normal.88\"", Io::kUnchecked);

  run.scratchFileName = UniqueScratchName(TempDirectory());
}

}  // namespace cw
