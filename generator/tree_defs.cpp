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

// The side files and the definition lines go out through PutLine, unchecked: a failure
// stays pending and surfaces at the run's next checked operation. On the console (the
// preview) CD text is shown with its control bytes made visible.

// A side file that cannot be made keeps its failure pending past the next side file's
// creation, so that the run still stops on it.
void WriteSideFile(const ShortString& outputDir, RunOutput output, std::string_view stem,
                   std::initializer_list<std::string> lines) {
  TextFile side(OutputPath(outputDir, output, stem));
  CreateOutput(output, side);
  for (const std::string& line : lines) PutLine(side, line);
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

ShortString WriteTreeDefinitions(TextFile& file, bool full, const CdSettings& s) {
  const ShortString groupName = TreeGroupName(s.areaPrefix);
  const std::string& group = groupName.str();
  const std::string& out = s.outputDir.str();

  if (s.ctlVersion == 2) {
    PutLine(file, "Menu " + group);
    PutLine(file, "     Title       Nil");
    PutLine(file, "     MenuFile    " + out + group);
    PutLine(file, "     Area_Change File Twit \"A\"");
    PutLine(file, "End Menu");
    PutLine(file, "");
    PutLine(file, "Area " + group);
    PutLine(file, "     FileAccess    " + s.access.str());
    if (!s.cdDescription.empty()) PutLine(file, "     FileInfo      " + s.cdDescription.str());
    PutLine(file, "     FileBarricade " + OutputPath(s.outputDir, RunOutput::kBarricade));
    PutLine(file, "     FileMenuName  " + group);
    PutLine(file, "     Download      " + out);
    PutLine(file, "End Area");
    PutLine(file, "");
  } else {
    PutLine(file, "");
    PutLine(file, "FileDivisionBegin " + group + " " + s.access.str() + " - " + s.cdDescription.str());
    PutLine(file, "");
  }

  if (!full) return groupName;
  // The tagger's sub-directory line names the same group as the "%TAG GROUP \" line of
  // the closing advice, so that the two lines the sysop copies into tagger.cfg agree.
  PutLine(file, "% Sub-dir def for \"Offline Tagger\"");
  PutLine(file, "%TAG PATH \\" + group);
  PutLine(file, "");

  if (s.ctlVersion == 2) {
    WriteSideFile(s.outputDir, RunOutput::kTreeMenu, group,
                  {"[Link]" + out + "Quillon", "[clear_stacked Menu_CMD Area_Change]", "[Key_Poke]|"});
    WriteSideFile(s.outputDir, RunOutput::kBarricade, {}, {"!All"});
  }
  return groupName;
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

void AppendAreaMenuLine(TextFile& areaList, const ShortString& numberText, const ShortString& description,
                        const CdSettings& s) {
  // The number text is a short string, so no field wider than 255 is ever needed.
  std::size_t numberWidth = std::clamp<std::size_t>(s.padSize, 2, kShortMax);
  // The 3.xx list shows the number alone, whatever the tree definitions say.
  std::string nameField = s.ctlVersion == 2
                              ? PadRight(s.areaPrefix.str() + numberText.str(), s.areaPrefix.size() + numberWidth)
                              : PadRight(numberText.str(), numberWidth);
  PutLine(areaList, "[lightmagenta]" + nameField + " [gray]... [cyan]" + DoubleBrackets(description));
}

}  // namespace cw::cordwain
