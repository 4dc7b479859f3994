#include "generator/run_outputs.h"

#include "generator/staged_outputs.h"

namespace cw::cordwain {

bool IsMade(const OutputRow& row, const CdSettings& s, const RunState& run) {
  switch (row.when) {
    case MadeWhen::kOneControlFile:
      return s.ctlMode != 3;
    case MadeWhen::kTwoControlFiles:
      return s.ctlMode == 3;
    case MadeWhen::kFileList:
      return s.makeFileList;
    case MadeWhen::kAreaMenu:
      return s.makeAreaMenu;
    case MadeWhen::kBadDirectory:
      // Made only when this run has a line for it, so that a log of an earlier run
      // survives a run in which every directory is good.
      return run.badDirCount > 0;
    case MadeWhen::kCopiedList:
      return s.copyLists;
    case MadeWhen::kTreeSideFiles:
      return s.treeDefs && s.ctlVersion == 2;
  }
  return false;
}

std::string OutputPath(RunOutput output, std::string_view stem) {
  std::string_view name = RowOf(output).name;
  std::string path = Settings().outputDir.str();
  std::size_t star = name.find('*');
  if (star == std::string_view::npos) return path.append(name);
  return path.append(name.substr(0, star)).append(stem).append(name.substr(star + 1));
}

void CreateOutput(RunOutput output, TextFile& file) {
  // The file of that name is not deleted here: the new one is made under a temporary
  // name and replaces it only when the whole run has succeeded.
  switch (RowOf(output).making) {
    case Making::kAtRunStart:
      IoResult();
      CreateStagedOutput(file);
      return;
    case Making::kKeepingPendingCode: {
      KeepPendingCode keep;
      IoResult();
      CreateStagedOutput(file);
      return;
    }
  }
}

void CloseOutput(RunOutput output, TextFile& file, const Site& where) {
  switch (RowOf(output).closing) {
    case Closing::kAtRunEnd:
      file.Close(Io::kChecked, where);
      return;
    case Closing::kWhereWritten:
      // A failure stays pending and surfaces at the run's next checked operation.
      file.Close(Io::kUnchecked, where);
      return;
  }
}

}  // namespace cw::cordwain
