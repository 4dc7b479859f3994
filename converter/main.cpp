// quillon: lists the areas of a Maximus area control file as a MECCA source.
#include "converter/area_entries.h"
#include "converter/options.h"
#include "converter/run.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/standard_options.h"
#include "support/text_file.h"

namespace {

// The synopsis is typed a second time as the first line of kHelp, so a changed switch must be
// edited in both texts.
constexpr std::string_view kUsage =
    "Usage: quillon <filearea.ctl> <quillon.mec> [/A] [/S | /SD] [/MSG] [\"format\"]\n";

// The default format quoted here is a hand-written copy of kDefaultLineFormat in options.h.
// Nothing ties the two together, so a new default must be entered in both.
constexpr std::string_view kHelp =
    "Usage: quillon <filearea.ctl> <quillon.mec> [/A] [/S | /SD] [/MSG] [\"format\"]\n"
    "Reads a Maximus area control file (2.xx or 3.xx dialect) and writes a MECCA source\n"
    "that lists its areas one formatted line each. The control file is read to its end\n"
    "before the output file is replaced.\n"
    "\n"
    "  /A        put access guards before each line (a caller sees only his areas)\n"
    "  /S        sort the areas by tag;  /SD  sort them by description\n"
    "  /MSG      list the message areas instead of the file areas\n"
    "  \"format\"  the line format, last; default \"[lightmagenta]%N:10 [gray]... [cyan]%D\"\n"
    "            %N tag, %D description, %A access level, %K access keys;\n"
    "            :10 makes a value 10 characters wide, :-10 pads without cutting,\n"
    "            :L, :R and :C put the spaces left, right or on both sides\n"
    "Example:\n"
    "  quillon filearea.ctl misc/filearea.mec /A \"[red]%N:15:R [green]-[yellow] %D:40\"\n"
    "\n"
    "Options (before the file names; \"--\" ends them, so that a file name after it may\n"
    "begin with \"-\"; an option typed after the file names is refused):\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the program's name and version and exit\n"
    "\n"
    "Environment:\n"
    "  DOS_DRIVE_X  host directory that is the root of drive X: in DOS names such as\n"
    "               D:\\MAX\\FILEAREA.CTL; drive C: is / unless DOS_DRIVE_C is set\n"
    "  (TEMP and SOURCE_DATE_EPOCH are not read: quillon makes no scratch file and\n"
    "  writes no date)\n"
    "\n"
    "Exit status:\n"
    "  0    the list was written, or the usage was shown (fewer than two arguments)\n"
    "  2    an unknown option, or the control file was not found\n"
    "  3, 5, 100, 101, ...  a run-time error: the line before \"Runtime error\" says\n"
    "       which file and why (3 path not found, 5 access denied, 101 write error)\n"
    "  8    memory exhausted at start-up\n"
    "See quillon(1).\n";

}  // namespace

int main(int argc, char** argv) {
  cw::StartSupport(cw::ProgramKind::kConverter, argc, argv);
  cw::BindConsole();
  // This comes before the argument count is tested: "quillon --help" has a single argument and
  // would otherwise end in the usage screen.
  cw::HandleLeadingOptions({"quillon", kHelp, kUsage});
  cw::StopOnUnreadableImage();
  quillon::WriteBanner();
  // A lone file name also ends here, with exit code 0 and before any file is opened.
  if (cw::ArgumentCount() < 2) quillon::EndWithUsage();

  quillon::ConverterOptions options;
  quillon::AreaEntries entries;
  quillon::ReadCommandLine(options, entries);
  cw::TextFile control;
  // Opening precedes the "Creating" message and all work on the output, so a missing control file
  // stops the run with code 2 and leaves an existing output as it was.
  quillon::OpenControlFile(control);
  quillon::AnnounceRun(options);
  quillon::ReadAllAreas(control, options, entries);
  // Runs only after the last area has been read, because sorting needs the whole list and a failed
  // read must not cost the user the earlier output.
  quillon::WriteAreaList(options, entries);
  quillon::CloseControlFile(control);
  // Areas left out do not change the code: a list of "[CLS]" alone still ends with 0.
  cw::ExitProgram(0);
}
