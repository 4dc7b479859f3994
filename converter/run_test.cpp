// The run's steps called in-process: the area loop, and a read error in the middle of
// the control file made by the host seam.
#include "converter/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "converter/in_process_run.h"
#include "support/host.h"
#include "testing/temp_tree.h"

namespace quillon {
namespace {

// A temporary tree that the host's name index sees: the index keeps the listing of the
// temporary directory from an earlier test, which a new tree is not in.
struct FreshTree : cwtest::TempTree {
  FreshTree() { cw::host::ForgetDirectory(std::filesystem::path(Root()).parent_path().string()); }
};

TEST(ReadAreas, CountsWantedAreasAndListsThoseWithAccess) {
  FreshTree tree;
  MemoryLines lines(
      "FileArea A\r\nACS x\r\nEnd\r\nMsgArea M\r\nACS y\r\nEnd\r\nFileArea\r\nACS z\r\nEnd\r\n"
      "FileArea B\r\nDesc no access\r\nEnd\r\nFileArea C\r\nACS w\r\nEnd\r\n");
  ConverterOptions options;
  AreaEntries entries;
  cw::TextFile console(tree.Path("console.txt"));
  console.Create();
  ReadAreas(lines, options, entries, console);
  console.Close();
  EXPECT_EQ(tree.Read("console.txt"), "1 Areas\r2 Areas\r3 Areas\r");
  EXPECT_EQ(options.areaCount, 3);
  ASSERT_EQ(entries.Count(), 2u);
  EXPECT_EQ(entries.At(0).tag, "A");
  EXPECT_EQ(entries.At(1).tag, "C");
  EXPECT_TRUE(options.acsDialect);
}

TEST(AppendAreaList, ClsThenOneLinePerEntry) {
  ConverterOptions options;
  options.lineFormat = cw::ShortString("%N=%D");
  AreaEntries entries;
  entries.Insert(MakeAreaEntry("a", "", "", "one"));
  entries.Insert(MakeAreaEntry("b", "", "", ""));
  std::string out;
  AppendAreaList(out, options, entries);
  EXPECT_EQ(out, "[CLS]a=one\r\nb=\r\n");
}

// Regression: a read error inside the control file used to end the reading as if the
// file had ended there, and the areas read so far were written as a success. The run
// now stops with run-time error 100 before the output file is touched.
TEST(ReadAllAreasDeathTest, ReadErrorMidFileStopsWith100AndLeavesTheOutput) {
  FreshTree tree;
  std::string ctl;
  for (int i = 0; i < 8000; ++i) ctl += "FileArea T" + std::to_string(i) + "\r\nACS Normal\r\nEnd\r\n";
  ASSERT_GT(ctl.size(), 2u * 64 * 1024);
  tree.Write("a.ctl", ctl);
  tree.Write("b.mec", "old");
  EXPECT_EXIT(in_process::RunQuillonHere(
                  tree.Path("a.ctl"), tree.Path("b.mec"),
                  [] { cw::host::FailNthCall(cw::host::Call::kRead, 2, EIO); }, [] {}),
      ::testing::ExitedWithCode(100), "");
  EXPECT_EQ(tree.Read("b.mec"), "old");
}

}  // namespace
}  // namespace quillon
