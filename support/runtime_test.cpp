// Run-time errors of a real process that runs out of memory while it starts.
#include "support/runtime.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testing/process.h"

namespace cw {
namespace {

using cwtest::RunOptions;
using cwtest::RunProgram;

// Regression: running out of memory while the command line was copied, or while the
// first end-of-program action was put on its list, aborted (exit 134, no report).
TEST(StartUpMemoryTest, EveryAllocationOfTheStartUpFailsAsRunTimeError203) {
  const std::regex report(
      "(?:started\\|)?(?:\\[exit action\\])?(Runtime error   203 at [0-9A-F]{4}:[0-9A-F]{4}\\.)(?:\\[exit action\\])?");
  for (const char* kind : {"converter", "generator"}) {
    std::string firstReport;
    bool started = false;
    int failures = 0;
    for (int n = 1; n <= 500 && !started; ++n) {
      RunOptions o;
      // Arguments longer than a short string's own room, so that copying them allocates.
      o.args = {kind, "C:\\A\\LONGER\\CONTROL\\FILEAREA.CTL", "a format longer than sixteen bytes"};
      o.env["CW_FAIL_ALLOCATION"] = std::to_string(n);
      auto r = RunProgram(ALLOCATION_PROBE, o);
      ASSERT_FALSE(r.timedOut);
      ASSERT_EQ(r.signal, 0) << kind << ": allocation " << n << " ended the process by a signal";
      if (r.exitCode == 0) {
        // Past the start-up: the allocation that failed, if any, was not needed.
        EXPECT_EQ(r.output, "started|[exit action]") << kind << ", allocation " << n;
        started = true;
        continue;
      }
      ++failures;
      if (r.exitCode == kExitNoSettings) {
        // The settings store keeps the message of its own.
        EXPECT_EQ(r.output, "Unable to initialize INI file.\r\n") << kind << ", allocation " << n;
        continue;
      }
      EXPECT_EQ(r.exitCode, kHeapOverflow) << kind << ", allocation " << n << ": " << r.output;
      // The probe's own text may come before the report (the failure came later) and
      // its exit action after it.
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r.output, m, report)) << kind << ", allocation " << n << ": " << r.output;
      // One report, whichever allocation it was.
      if (firstReport.empty()) firstReport = m[1];
      EXPECT_EQ(m[1], firstReport) << kind << ", allocation " << n;
    }
    EXPECT_TRUE(started) << kind << " never started";
    // The command line is copied before anything else is allocated: the first
    // allocation cannot be the one that succeeds.
    EXPECT_GT(failures, 0) << kind;
  }
}

}  // namespace
}  // namespace cw
