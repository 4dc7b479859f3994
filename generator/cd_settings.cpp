/*
 * Two choices read from the records; a version still unset (0) gives 40.
 */
#include "generator/cd_settings.h"

namespace cw::cordwain {

TextFile& AreaListOutput(RunState& run) { return run.areaListIsConsole ? ConsoleOut() : run.areaList; }

int AreaNameLimit(const CdSettings& s) { return s.ctlVersion == 2 ? 9 : 40; }

}  // namespace cw::cordwain
