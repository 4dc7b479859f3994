/*
 * Takes the process from its command line to the point where questions can be asked. The option
 * names and tables at the top go to a shared option handler, and StartUp then looks the results up
 * by the same constants and passes them to the answer and description modules. Next come terminal
 * and font clean-up, the banner and a warning when the font is missing. What later steps need
 * stays in the caller's RunState: the font path that was probed and the scratch-file name. The
 * order is deliberate, since a command line that ends the run must do so before anything is
 * printed or made.
 */
#include "generator/startup.h"

#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/descriptions.h"
#include "generator/prompts.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/standard_options.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// The first line of kHelp repeats this text, and the command-line test holds a third copy, so a
// new option has to be added in all three as well as in kFlags or kValued.
constexpr std::string_view kUsage =
    "Usage: cordwain [--diz] [--answers FILE] [--save-answers FILE] [< answers.txt]\n";

constexpr std::string_view kDizOption = "--diz";
constexpr std::string_view kAnswersOption = "--answers";
constexpr std::string_view kSaveAnswersOption = "--save-answers";
// An option listed here stands alone, while one in kValued takes the argument after it:
// "--answers" as the last word ends the run with code 2. A name in neither table is refused as
// unknown, except the help and version options, which the handler knows itself.
constexpr std::string_view kFlags[] = {kDizOption};
constexpr std::string_view kValued[] = {kAnswersOption, kSaveAnswersOption};

// Printed straight after "unexpected argument 'foo': ", so it starts in mid-line. It has no final
// newline because the handler adds one before the usage text.
constexpr std::string_view kOperandAdvice =
    "cordwain takes no file names; to answer its questions from a file, give it as\n"
    "  cordwain --answers answers.txt   (read strictly: a wrong line stops the run)\n"
    "or\n"
    "  cordwain < answers.txt";

// This is the whole output of --help. The manual-page test takes each indented line that starts
// with "--" or "-h" as an option and looks for it in cordwain.1, so an option added here must be
// added there too.
constexpr std::string_view kHelp =
    "Usage: cordwain [--diz] [--answers FILE] [--save-answers FILE] [< answers.txt]\n"
    "Makes Maximus file areas from a shareware CD-ROM's master list: asks its questions\n"
    "on the console, shows the first area, and after \"Continue with these settings\"\n"
    "writes FILEAREA.CTL (Maximus 2.xx or 3.xx) and, as asked, the copied file lists,\n"
    "FILELIST.TXT, FILELIST.SUM, QUILLON.MEC and DIRS.BAD into the output directory,\n"
    "with CORDWAIN.OUT naming them, so that a rerun removes what it no longer makes.\n"
    "\n"
    "It takes no arguments but the options (\"--\" ends them). Every answer may come\n"
    "from standard input, one a line:\n"
    "  DOS_DRIVE_D=/mnt/cdrom DOS_DRIVE_E=/srv/max cordwain < answers.txt\n"
    "A yes/no answer is the first character of its line; an empty line takes the\n"
    "default in brackets; the extra .CTL statements end with an empty line.\n"
    "On a terminal a drive or output directory that cannot be used is said and asked\n"
    "for again; from a pipe or a file the run stops there, before anything is\n"
    "written, naming the answer's line, with the run-time code the run would get.\n"
    "\n"
    "Options:\n"
    "      --answers FILE\n"
    "                 read the answers from FILE, strictly: one a line (a yes/no\n"
    "                 answer is Y, N, yes or no; a number has nothing around it),\n"
    "                 lines beginning with \"#\" are comments; a line its question\n"
    "                 refuses stops the run with its line number\n"
    "      --save-answers FILE\n"
    "                 write this run's answers to FILE in that form, each after a\n"
    "                 comment naming its question, once \"Continue\" is answered\n"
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
    "A CD image (an ISO 9660 file, with Joliet or Rock Ridge names when it has them)\n"
    "given as DOS_DRIVE_D=/srv/cd.iso is read as drive D: without mounting it; it is\n"
    "never written, so the output directory cannot be on its drive.\n"
    "\n"
    "Exit status:\n"
    "  0    the run wrote its areas, was aborted, or Quit was chosen\n"
    "  1    the answers ended while a question waited, or a line of the --answers\n"
    "       file was refused by its question\n"
    "  2    a command line that cannot be used, or the font Normal.88 missing when\n"
    "       FILELIST.TXT is drawn\n"
    "  3, 5, 33, 100, 101, 105, ...  a run-time error: the line before \"Runtime\n"
    "       error\" says which file and why (3 path not found, 5 access denied,\n"
    "       33 another run's lock, 100 a CD image that cannot be read, 101 disk full)\n"
    "  8    memory exhausted at start-up\n"
    "  9    the run ended without writing a single area (every directory was\n"
    "       rejected: see DIRS.BAD)\n"
    "\n"
    "The font Normal.88 is looked for beside the program, then in ../share/cordwain/.\n"
    "See cordwain(1).\n";

}  // namespace

// The lines carry their own CR LF, so the caller uses Write and not WriteLine.
// CORDWAIN_VERSION_TEXT must be a string literal, as it is joined to the literal after it at
// compile time.
std::string ProgramBanner() {
  return std::string("CORDWAIN ") + CORDWAIN_VERSION_TEXT +
         " - Maximus file areas from a CD-ROM master list\r\n"
         "Writes FILEAREA.CTL, copies and lists the CD's file lists.\r\n";
}

// Returns only when the dialogue should follow; help, version and refused command lines end the
// process inside.
void StartUp(int argc, char** argv, RunState& run) {
  StartSupport(ProgramKind::kGenerator, argc, argv);

  BindConsole();
  // Must come before the lookups below, which read what it recorded. Arguments are judged from
  // left to right and the first decisive one wins: "-h -x" shows the help and exits with 0,
  // "--verbose --help" exits with 2. Neither prints the banner.
  HandleLeadingOptions({"cordwain", kHelp, kUsage, kFlags, kValued, kOperandAdvice});
  // Called with false as well when the option is absent, so the setting is stated on every run
  // that gets here.
  SetDescriptionsFromArchives(LeadingOptionGiven(kDizOption));
  // Read whole before the file to save the answers in is made: it may be the same.
  if (auto answers = LeadingOptionValue(kAnswersOption)) ReadAnswersFrom(*answers);
  // Without this option the call is skipped and no answers are saved; the two answer options do
  // not depend on each other.
  if (auto save = LeadingOptionValue(kSaveAnswersOption)) SaveAnswersTo(*save);
  // A CD image that cannot be read is said at the drive question, where the drive is
  // chosen and a person may name another.
  // A key is read with the terminal in raw mode; Ctrl-C must not leave it that way.
  InstallTerminalRestore();
  // Follows the restore hook, so that any change made to the terminal here can already be undone
  // if the run is interrupted.
  SetUpConsoleTerminal();

  // Registered whether or not this run will draw with the font, so the action has to cope with a
  // font that was never loaded.
  InstallExitAction(ReleaseBannerFont);

  TextFile& out = ConsoleOut();
  // Unchecked, so a console that cannot be written to does not stop the run at this line.
  out.Write(ProgramBanner(), Io::kUnchecked);
  out.WriteLine("", Io::kUnchecked);

  // Only a warning: the font is needed only when FILELIST.TXT is written, and then
  // its absence stops the run with a run-time error.
  run.pathProbe = BannerFontPath();
  // The path stays in pathProbe whether the file exists or not. The directories are fetched only
  // for the warning, which names both because the font may be beside the program or in the share
  // directory.
  if (!FileExists(run.pathProbe)) {
    std::array<std::string, 2> dirs = BannerFontDirectories();
    out.WriteLine("WARNING: could not find file \"Normal.88\" (looked in " + dirs[0] + " and " + dirs[1] + ")",
                  Io::kUnchecked);
  }

  // Only the name is stored here. The directory is the one TEMP names, or the current one when
  // TEMP is unset.
  run.scratchFileName = UniqueScratchName(TempDirectory());
}

}  // namespace cw::cordwain
