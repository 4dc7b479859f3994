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
      // Made only when this run has a line for it: a run in which every directory is
      // good has no log, and the commit removes the one an earlier run recorded.
      return run.badDirCount > 0;
    case MadeWhen::kCopiedList:
      return s.copyLists;
    case MadeWhen::kTreeSideFiles:
      return s.treeDefs && s.ctlVersion == 2;
  }
  return false;
}

std::string OutputPath(const ShortString& outputDir, RunOutput output, std::string_view stem) {
  std::string_view name = RowOf(output).name;
  std::string path = outputDir.str();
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

std::string MeccaAdvice() {
  std::string advice;
  for (const std::string& name : CommittedOutputs()) {
    std::size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (extension != ".MEC") continue;
    advice += (advice.empty() ? "and run \"MECCA " : " and \"MECCA ") + name + "\"";
  }
  return advice;
}

namespace {

// A list of names for a console line: the first few, and how many more.
std::string NamesText(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

}  // namespace

void WriteEarlierRunFiles(TextFile& console, const ShortString& outputDir) {
  const EarlierRunFiles& earlier = FilesOfEarlierRuns();
  const std::string& out = outputDir.str();
  if (!earlier.removed.empty()) {
    console.WriteLine("Removed from " + out + ", written there by an earlier run and not by this one: " +
                      NamesText(earlier.removed));
  }
  if (!earlier.left.empty()) {
    console.WriteLine("Left in " + out + " from an earlier run that kept no record of its files: " +
                      NamesText(earlier.left));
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
