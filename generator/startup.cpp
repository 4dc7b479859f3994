#include "generator/startup.h"

#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/descriptions.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/standard_options.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

constexpr std::string_view kUsage = "Usage: cordwain [--diz] [< answers.txt]\n";

constexpr std::string_view kDizOption = "--diz";
constexpr std::string_view kFlags[] = {kDizOption};

constexpr std::string_view kHelp =
    "Usage: cordwain [--diz] [< answers.txt]\n"
    "Makes Maximus file areas from a shareware CD-ROM's master list: asks its questions\n"
    "on the console, shows the first area, and after \"Continue with these settings\"\n"
    "writes FILEAREA.CTL (Maximus 2.xx or 3.xx) and, as asked, the copied file lists,\n"
    "FILELIST.TXT, FILELIST.SUM, QUILLON.MEC and DIRS.BAD into the output directory.\n"
    "\n"
    "It takes no arguments but the options. Every answer may come from standard input,\n"
    "one a line:\n"
    "  DOS_DRIVE_D=/mnt/cdrom DOS_DRIVE_E=/srv/max cordwain < answers.txt\n"
    "A yes/no answer is the first character of its line; an empty line takes the\n"
    "default in brackets; the extra .CTL statements end with an empty line.\n"
    "\n"
    "Options:\n"
    "      --diz      in a file list built for a directory without one (\"Create\n"
    "                 missing/invalid file lists\"), describe each archive by the\n"
    "                 FILE_ID.DIZ (else DESC.SDI) inside it: up to 10 lines of 45\n"
    "                 characters, the first after the name, the rest indented\n"
    "                 below it. Read from zip, lha/lzh, rar, 7z, cab, tar and\n"
    "                 compressed tars; ARJ, ARC and ZOO get no description\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the program's name and version and exit\n"
    "\n"
    "Environment:\n"
    "  DOS_DRIVE_X        host directory (or CD image) that is the root of drive X:;\n"
    "                     drive C: is / unless DOS_DRIVE_C is set, other drives need it\n"
    "  TEMP               directory of the scratch file (the current one when unset)\n"
    "  SOURCE_DATE_EPOCH  seconds since 1970 used for the dates written, not the clock\n"
    "  CORDWAIN_DIZ_SECONDS  seconds --diz may spend reading archives in a whole run\n"
    "                     (default 60); lists built after that have no descriptions\n"
    "\n"
    "Exit status:\n"
    "  0    the run finished, was aborted, or Quit was chosen\n"
    "  1    standard input ended while a question waited\n"
    "  2    an unknown option, or the font Normal.88 missing when FILELIST.TXT is drawn\n"
    "  3, 5, 101, 105, ...  a run-time error: the line before \"Runtime error\" says\n"
    "       which file and why (3 path not found, 5 access denied, 101 disk full)\n"
    "  8    memory exhausted at start-up\n"
    "\n"
    "The font Normal.88 is looked for beside the program, then in ../share/cordwain/.\n"
    "See cordwain(1).\n";

}  // namespace

std::string ProgramBanner() {
  return std::string("CORDWAIN ") + CORDWAIN_VERSION_TEXT +
         " - Maximus file areas from a CD-ROM master list\r\n"
         "Writes FILEAREA.CTL, copies and lists the CD's file lists.\r\n";
}

void StartUp(int argc, char** argv) {
  StartSupport(ProgramKind::kGenerator, argc, argv);

  BindConsole();
  HandleLeadingOptions({"cordwain", kHelp, kUsage, kFlags});
  SetDescriptionsFromArchives(LeadingOptionGiven(kDizOption));
  StopOnUnreadableImage();
  // A key is read with the terminal in raw mode; Ctrl-C must not leave it that way.
  InstallTerminalRestore();
  SetUpConsoleTerminal();

  InstallExitAction(ReleaseBannerFont);

  RunState& run = CurrentRun();
  run.badDirCount = 0;
  run.totalFiles = 0;

  TextFile& out = ConsoleOut();
  out.Write(ProgramBanner(), Io::kUnchecked);
  out.WriteLine("", Io::kUnchecked);

  // Only a warning: the font is needed only when FILELIST.TXT is written, and then
  // its absence stops the run with a run-time error.
  run.pathProbe = BannerFontPath();
  if (!FileExists(run.pathProbe)) {
    std::array<std::string, 2> dirs = BannerFontDirectories();
    out.WriteLine("WARNING: could not find file \"Normal.88\" (looked in " + dirs[0] + " and " + dirs[1] + ")",
                  Io::kUnchecked);
  }

  run.scratchFileName = UniqueScratchName(TempDirectory());
}

}  // namespace cw::cordwain
