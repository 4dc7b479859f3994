// quillon: lists the areas of a Maximus area control file as a MECCA source.
#include "converter/area_entries.h"
#include "converter/options.h"
#include "converter/run.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "support/text_file.h"

int main(int argc, char** argv) {
  cw::StartSupport(cw::ProgramKind::kConverter, argc, argv);
  cw::BindConsole();
  quillon::WriteBanner();
  if (cw::ArgumentCount() < 2) quillon::EndWithUsage();

  quillon::ConverterOptions options;
  quillon::AreaEntries entries;
  quillon::ReadCommandLine(options, entries);
  cw::TextFile control;
  quillon::OpenControlFile(control);
  quillon::AnnounceRun(options);
  quillon::ReadAllAreas(control, options, entries);
  quillon::WriteAreaList(options, entries);
  quillon::CloseControlFile(control);
  cw::ExitProgram(0);
}
