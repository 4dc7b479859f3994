/*
 * Checks how area numbers are padded and that logging a bad directory leaves an earlier write
 * error pending.
 */
#include "generator/bad_dirs.h"

#include <gtest/gtest.h>

#include "generator/cd_settings.h"
#include "testing/writer_fixture.h"

namespace cw::cordwain {
namespace {

TEST(AreaNumberText, PadsWithZerosButNeverCuts) {
  struct Case {
    std::uint16_t number, pad;
    const char* text;
  };
  for (const Case& c :
       {Case{7, 3, "007"}, Case{1234, 3, "1234"}, Case{7, 0, "7"}, Case{65535, 1, "65535"}, Case{0, 2, "00"}}) {
    EXPECT_EQ(AreaNumberText(c.number, c.pad), c.text) << c.number << " pad " << c.pad;
  }
}

using BadDirsTest = cwtest::WriterTest;

TEST_F(BadDirsTest, PendingWriteFailureSurvivesTheBadDirectoryLog) {
  // The error is set before the log's first line, so creating DIRS.BAD must neither clear it nor
  // be stopped by it.
  SetPendingIoCode(kDiskWriteError);
  LogBadDirectory(run, settings.outputDir, "001", "List Created", "D:\\X\\   x");
  EXPECT_EQ(IoResult(), kDiskWriteError);
  EXPECT_TRUE(OutputExists("DIRS.BAD"));
}

}  // namespace
}  // namespace cw::cordwain
