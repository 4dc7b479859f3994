#include "generator/cd_settings.h"

#include "generator/staged_outputs.h"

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

void RecreateFile(TextFile& file) {
  // The file of that name is not deleted here: the new one is made under a temporary
  // name and replaces it only when the whole run has succeeded.
  IoResult();
  CreateStagedOutput(file);
}

int AreaNameLimit() { return Settings().ctlVersion == 2 ? 9 : 40; }

}  // namespace cw::cordwain
