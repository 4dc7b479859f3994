// The generator's two records: the user's answers and the run's state. `main` makes one
// of each and hands them on by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {

/// The known CD layouts, numbered as the dialogue's menu offers them (master_list.h).
enum class CdType : std::int16_t { kHobbes = 1, kNightowl = 2, kSuperOz = 3, kSoMuch = 4 };

/// The answers of the set-up dialogue; complete when the dialogue ends.
struct CdSettings {
  std::uint8_t ctlVersion = 0;        // 2 = Maximus 2.xx, 3 = Maximus 3.xx
  ShortString cdDrive;                // "D:", up to and including the first colon
  CdType cdType{};                    // none until the dialogue's menu answer
  bool acceptDefaults = false;
  ShortString masterListPath;
  std::uint16_t headerLines = 0;
  std::uint16_t secondColumn = 0;     // 1-based start of a columns list's second column
  bool pathOnLeft = false;
  bool nameIsPath = false;            // a columns list's answer; each record carries its own
  ShortString fileListName;
  bool copyLists = false;
  bool insertAreaHeader = false;
  bool insertSizeDate = false;
  bool createMissingLists = false;
  std::uint16_t ctlMode = 0;          // 1 online, 2 offline, 3 both
  ShortString cdDescription;
  ShortString outputDir;              // always ends with a backslash
  ShortString areaPrefix;
  std::uint16_t padSize = 0;
  std::uint16_t startNumber = 0;      // 1 to 65000
  ShortString access;
  bool makeFileList = false;
  bool makeAreaMenu = false;
  bool treeDefs = false;
  std::array<ShortString, 6> extraLines;  // entries 1 to 5 are used
  std::uint16_t extraLineCount = 0;
};

/// The run's counters and the open outputs (their names, and when
/// each is made and closed: run_outputs.h).
struct RunState {
  std::uint16_t areaNumber = 0;
  std::int32_t badDirCount = 0;
  std::int32_t totalFiles = 0;
  std::int32_t areasWritten = 0;    // areas in the control file
  std::int32_t rejectedDirs = 0;    // records that became no area
  std::int32_t builtLists = 0;      // lists made from a directory ("List Created")
  ShortString treeGroupName;
  std::string pathProbe;        // program directory + "Normal.88", looked for at start-up
  std::string scratchFileName;  // scratch file for built lists
  TextFile masterList;
  TextFile controlFile;
  TextFile secondControlFile;
  TextFile fileList;            // FILELIST.TXT
  TextFile summary;             // FILELIST.SUM
  TextFile areaList;            // QUILLON.MEC in the run
  bool areaListIsConsole = false;  // the preview points the area list at the console
  TextFile badDirLog;           // DIRS.BAD
};

/// The file the area list goes to: the console during the preview, QUILLON.MEC in the run.
TextFile& AreaListOutput(RunState& run);

/// Area-name length limit: 9 for Maximus 2.xx, 40 for 3.xx.
int AreaNameLimit(const CdSettings& s);

}  // namespace cw::cordwain
