#include "generator/cd_settings.h"

namespace cw {

CdSettings& Settings() {
  static CdSettings settings;
  return settings;
}

RunState& Run() {
  static RunState* state = new RunState;  // lives to the very end, past exit actions
  return *state;
}

TextFile& AreaListOutput() { return Run().areaListIsConsole ? ConsoleOut() : Run().areaList; }

void RecreateFile(TextFile& file) {
  file.Erase(Io::kUnchecked);
  IoResult();
  file.Create(Io::kUnchecked);
}

int AreaNameLimit() { return Settings().ctlVersion == 2 ? 9 : 40; }

}  // namespace cw
