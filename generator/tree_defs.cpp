#include "generator/tree_defs.h"

#include <algorithm>

#include "generator/cd_settings.h"
#include "generator/console_text.h"
#include "generator/run_outputs.h"

namespace cw::cordwain {
namespace {

bool IsAsciiAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The side files and the definition lines are unchecked: a failure stays pending and
// surfaces at the run's next checked operation.
// On the console (the preview) CD text is shown with its control bytes made visible.
void Put(TextFile& file, std::string_view line) { PutLine(file, line); }

// A side file that cannot be made keeps its failure pending past the next side file's
// creation, so that the run still stops on it.
void WriteSideFile(RunOutput output, std::string_view stem, std::initializer_list<std::string> lines) {
  TextFile side(OutputPath(output, stem));
  CreateOutput(output, side);
  for (const std::string& line : lines) Put(side, line);
  CloseOutput(output, side);
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

ShortString TreeGroupName(std::string_view prefix) {
  while (!prefix.empty() && !IsAsciiAlphanumeric(prefix.back())) prefix.remove_suffix(1);
  return ShortString(prefix);
}

void WriteTreeDefinitions(TextFile& file, bool full) {
  const CdSettings& s = Settings();
  RunState& run = CurrentRun();
  run.treeGroupName = TreeGroupName(s.areaPrefix);
  const std::string& group = run.treeGroupName.str();
  const std::string& out = s.outputDir.str();

  if (s.ctlVersion == 2) {
    Put(file, "Menu " + group);
    Put(file, "     Title       Nil");
    Put(file, "     MenuFile    " + out + group);
    Put(file, "     Area_Change File Twit \"A\"");
    Put(file, "End Menu");
    Put(file, "");
    Put(file, "Area " + group);
    Put(file, "     FileAccess    " + s.access.str());
    if (!s.cdDescription.empty()) Put(file, "     FileInfo      " + s.cdDescription.str());
    Put(file, "     FileBarricade " + OutputPath(RunOutput::kBarricade));
    Put(file, "     FileMenuName  " + group);
    Put(file, "     Download      " + out);
    Put(file, "End Area");
    Put(file, "");
  } else {
    Put(file, "");
    Put(file, "FileDivisionBegin " + group + " " + s.access.str() + " - " + s.cdDescription.str());
    Put(file, "");
  }

  if (!full) return;
  // The tagger's sub-directory line names the same group as the "%TAG GROUP \" line of
  // the closing advice, so that the two lines the sysop copies into tagger.cfg agree.
  Put(file, "% Sub-dir def for \"Offline Tagger\"");
  Put(file, "%TAG PATH \\" + group);
  Put(file, "");

  if (s.ctlVersion == 2) {
    WriteSideFile(RunOutput::kTreeMenu, group,
                  {"[Link]" + out + "Quillon", "[clear_stacked Menu_CMD Area_Change]", "[Key_Poke]|"});
    WriteSideFile(RunOutput::kBarricade, {}, {"!All"});
  }
}

std::string DoubleBrackets(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size() + 8);
  for (char c : text) {
    doubled += c;
    if (c == '[') doubled += '[';
  }
  return doubled;
}

void AppendAreaMenuLine(const ShortString& numberText, const ShortString& description) {
  const CdSettings& s = Settings();
  // The number text is a short string, so no field wider than 255 is ever needed.
  std::size_t numberWidth = std::clamp<std::size_t>(s.padSize, 2, kShortMax);
  // The 3.xx list shows the number alone, whatever the tree definitions say.
  std::string nameField = s.ctlVersion == 2
                              ? PadRight(s.areaPrefix.str() + numberText.str(), s.areaPrefix.size() + numberWidth)
                              : PadRight(numberText.str(), numberWidth);
  PutLine(AreaListOutput(), "[lightmagenta]" + nameField + " [gray]... [cyan]" + DoubleBrackets(description));
}

}  // namespace cw::cordwain
