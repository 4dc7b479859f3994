// The table of the run's outputs against what the real program leaves: every file of a
// finished run is one of the table's outputs, no temporary file is left, and the
// outputs that the table says the answers make are the ones there.
#include "generator/run_outputs.h"
#include "generator/staged_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "testing/run_fixture.h"

namespace {

using cw::cordwain::RunOutput;
using cwtest::Dialogue;
using cwtest::RunTest;

// The output a file of the output directory is, by its name: a row's own name first,
// then a pattern whose '*' takes at least one character.
std::optional<RunOutput> OutputNamed(std::string_view leaf) {
  for (const cw::cordwain::OutputRow& row : cw::cordwain::kRunOutputs) {
    if (row.name == leaf) return row.output;
  }
  for (const cw::cordwain::OutputRow& row : cw::cordwain::kRunOutputs) {
    std::size_t star = row.name.find('*');
    if (star == std::string_view::npos || leaf.size() <= row.name.size() - 1) continue;
    std::string_view before = row.name.substr(0, star), after = row.name.substr(star + 1);
    if (leaf.starts_with(before) && leaf.ends_with(after)) return row.output;
  }
  return std::nullopt;
}

TEST(RunOutputs, PathsAreTheOutputDirectoryAndTheRowsName) {
  const cw::ShortString out("E:\\CDROM\\");
  EXPECT_EQ(cw::cordwain::OutputPath(out, RunOutput::kOnlineControlFile), "E:\\CDROM\\FileArea.On");
  EXPECT_EQ(cw::cordwain::OutputPath(out, RunOutput::kAreaCopy, "007"), "E:\\CDROM\\007.BBS");
  EXPECT_EQ(cw::cordwain::OutputPath(out, RunOutput::kTreeMenu, "OS2"), "E:\\CDROM\\OS2.MEC");
}

TEST_F(RunTest, EveryFileOfAFinishedRunIsAnOutputOfTheTable) {
  struct Case {
    const char* what;
    int version, ctlMode;
    bool copy, fileList, areaList, treeDefs;
    bool allListsGood;  // a CD of one area with a good list: no line for DIRS.BAD
    std::set<RunOutput> expected;
  };
  using enum RunOutput;
  const Case cases[] = {
      {"2.xx, both control files, everything", 2, 3, true, true, true, true, false,
       {kOfflineControlFile, kOnlineControlFile, kFileList, kSummary, kAreaList, kBadDirLog, kAreaCopy, kTreeMenu,
        kBarricade}},
      {"2.xx online, nothing copied or listed", 2, 1, false, false, false, false, false, {kControlFile, kBadDirLog}},
      {"2.xx offline, copies and the area list", 2, 2, true, false, true, false, false,
       {kControlFile, kAreaList, kBadDirLog, kAreaCopy}},
      {"3.xx, tree definitions make no side files", 3, 1, true, true, true, true, false,
       {kControlFile, kFileList, kSummary, kAreaList, kBadDirLog, kAreaCopy}},
      {"3.xx, every list good", 3, 1, true, true, false, false, true,
       {kControlFile, kFileList, kSummary, kAreaCopy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree.Path("out/CDROM"));
    HobbesCd();
    if (c.allListsGood) CdFile("dirs.txt", "Directory     Description\r\nOS2\\UTIL      Utilities for OS/2\r\n");
    Dialogue d;
    d.version = c.version;
    d.ctlMode = c.ctlMode;
    d.copy = c.copy;
    d.fileList = c.fileList;
    d.areaList = c.areaList;
    d.treeDefs = c.treeDefs;
    cwtest::RunResult r = Run(d);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::set<RunOutput> found;
    for (const std::string& name : OutNames()) {
      if (name == cw::cordwain::kOutputsRecordName) continue;  // the record of these outputs
      std::optional<RunOutput> output = OutputNamed(name);
      EXPECT_TRUE(output) << name << " is no output of the table (a temporary file left staged?)";
      if (output) found.insert(*output);
    }
    EXPECT_EQ(found, c.expected);

    // The table's own account of what these answers make.
    cw::cordwain::CdSettings s;
    s.ctlVersion = static_cast<std::uint8_t>(c.version);
    s.ctlMode = static_cast<std::uint16_t>(c.ctlMode);
    s.copyLists = c.copy;
    s.makeFileList = c.fileList;
    s.makeAreaMenu = c.areaList;
    s.treeDefs = c.treeDefs;
    cw::cordwain::RunState run;
    run.badDirCount = c.allListsGood ? 0 : 1;
    std::set<RunOutput> made;
    for (const cw::cordwain::OutputRow& row : cw::cordwain::kRunOutputs) {
      if (cw::cordwain::IsMade(row, s, run)) made.insert(row.output);
    }
    EXPECT_EQ(made, c.expected);
  }
}

}  // namespace
