#include "generator/cd_settings.h"

namespace cw::cordwain {

CdSettings& Settings() {
  static CdSettings settings;
  return settings;
}

RunState& CurrentRun() {
  static RunState* state = new RunState;  // lives to the very end, past exit actions
  return *state;
}

TextFile& AreaListOutput() { return CurrentRun().areaListIsConsole ? ConsoleOut() : CurrentRun().areaList; }

int AreaNameLimit() { return Settings().ctlVersion == 2 ? 9 : 40; }

}  // namespace cw::cordwain
