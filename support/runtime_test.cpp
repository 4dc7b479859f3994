// Run-time errors: the line that explains one (what a failure records and how it is
// told, on real paths in a temporary tree), and the report of a real process that runs
// out of memory while it starts.
#include "support/runtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>

#include "support/text_file.h"
#include "testing/host_fixture.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace cw {
namespace {

class FailureDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Write("afile", "x");
    tree.MakeDirs("adir");
    env.Set("DOS_DRIVE_E", tree.Root());
    env.Unset("DOS_DRIVE_Q");
    IoResult();
  }
  void TearDown() override { IoResult(); }
  std::string Host(const std::string& relative) const { return tree.Path(relative); }

  cwtest::TempTree tree;
  cwtest::ScopedEnv env;
};

TEST_F(FailureDescriptionTest, OneFailureTold) {
  struct Case {
    FileOperation operation;
    std::string name;
    int code;
    int err;
    std::string line;
  };
  const std::string p = "support_tests: ";
  const Case cases[] = {
      {FileOperation::kOpenRead, "E:\\MISSING.CTL", 2, ENOENT,
       p + "cannot read E:\\MISSING.CTL (" + Host("MISSING.CTL") + "): it does not exist"},
      {FileOperation::kOpenRead, "E:\\AFILE", 5, EACCES, p + "cannot read E:\\AFILE (" + Host("afile") + "): permission denied"},
      {FileOperation::kCreate, "E:\\NODIR\\X.CTL", 3, ENOENT,
       p + "cannot create E:\\NODIR\\X.CTL (" + Host("NODIR/X.CTL") + "): its parent " + Host("NODIR") + " does not exist"},
      {FileOperation::kCreate, "E:\\NO\\DIR\\X.CTL", 3, ENOENT,
       p + "cannot create E:\\NO\\DIR\\X.CTL (" + Host("NO/DIR/X.CTL") + "): " + Host("NO") + " does not exist"},
      {FileOperation::kCreate, "E:\\afile\\X.CTL", 3, ENOTDIR,
       p + "cannot create E:\\afile\\X.CTL (" + Host("afile/X.CTL") + "): its parent " + Host("afile") + " is not a directory"},
      {FileOperation::kCreate, "E:\\ADIR", 5, 0,
       p + "cannot create E:\\ADIR (" + Host("adir") + "): a directory of that name is in the way"},
      {FileOperation::kOpenRead, "E:\\ADIR", 5, 0, p + "cannot read E:\\ADIR (" + Host("adir") + "): it is a directory"},
      {FileOperation::kMakeDir, "E:\\AFILE", 5, 0,
       p + "cannot make the directory E:\\AFILE (" + Host("afile") + "): a file of that name is in the way"},
      {FileOperation::kWrite, "E:\\AFILE", 101, ENOSPC,
       p + "cannot write E:\\AFILE (" + Host("afile") + "): no space left on device"},
      // A file system that refuses the call (a FUSE mount): the system's words, not "disk full".
      {FileOperation::kCreate, "E:\\NEW.CTL", 101, ENOSYS,
       p + "cannot create E:\\NEW.CTL (" + Host("NEW.CTL") + "): function not implemented"},
      // errno left over from another call does not explain a code it does not give.
      {FileOperation::kWrite, "E:\\AFILE", 101, ENOENT,
       p + "cannot write E:\\AFILE (" + Host("afile") + "): write error (the disk may be full)"},
      {FileOperation::kCreate, "Q:\\CDROM\\X.CTL", 3, 0,
       p + "cannot create Q:\\CDROM\\X.CTL (no host path): drive Q: is not mapped; set DOS_DRIVE_Q to the host "
           "directory that is its root"},
      {FileOperation::kWrite, "", 101, ENOSPC, p + "cannot write standard output: no space left on device"},
  };
  for (const Case& c : cases) {
    NoteFailure(c.operation, c.name, c.code, c.err);
    EXPECT_EQ(FailureDescription(c.code), c.line) << c.name;
  }
}

// A code without its record, or with another code's record, is told by its meaning only.
TEST_F(FailureDescriptionTest, CodeWithoutItsRecordToldByItsMeaning) {
  EXPECT_EQ(FailureDescription(203), "support_tests: out of memory");
  NoteFailure(FileOperation::kOpenRead, "E:\\MISSING.CTL", 2, ENOENT);
  EXPECT_EQ(FailureDescription(5), "support_tests: access denied");
  // Cleared by the I/O query: history only, until the same code is put back.
  ClearPendingFailure();
  EXPECT_EQ(FailureDescription(2), "support_tests: file not found");
  RestorePendingFailure(2);
  EXPECT_NE(FailureDescription(2).find("cannot read E:\\MISSING.CTL"), std::string::npos);
}

// The causes behind a later failure: the output directory that could not be made, and
// the creation of a file that is then written to.
TEST_F(FailureDescriptionTest, EarlierFailureThatCausedIt) {
  NameInReports("E:\\MAX\\CDROM", "the output directory E:\\MAX\\CDROM\\");
  NoteFailure(FileOperation::kMakeDir, "E:\\MAX\\CDROM", 3, ENOENT);
  ClearPendingFailure();
  NoteFailure(FileOperation::kCreate, "E:\\MAX\\CDROM\\FILELIST.SUM", 3, ENOENT);
  EXPECT_EQ(FailureDescription(3), "support_tests: cannot make the output directory E:\\MAX\\CDROM\\ (" +
                                       Host("MAX/CDROM") + "): its parent " + Host("MAX") + " does not exist");

  NoteFailure(FileOperation::kCreate, "E:\\ADIR", 5, 0);
  ClearPendingFailure();
  NoteFailure(FileOperation::kWrite, "E:\\ADIR", kFileNotOpenForOutput, 0);
  EXPECT_EQ(FailureDescription(kFileNotOpenForOutput),
            "support_tests: cannot write E:\\ADIR (" + Host("adir") +
                "): it could not be created: a directory of that name is in the way");
}

// The text-file layer records its failures itself: a failed creation, then a checked
// write, is told as the creation.
TEST_F(FailureDescriptionTest, TextFileRecordsItsFailures) {
  TextFile f("E:\\NODIR\\OUT.TXT");
  f.Create(Io::kUnchecked);
  f.WriteLine("lost", Io::kUnchecked);
  EXPECT_EQ(FailureDescription(PendingIoCode()), "support_tests: cannot create E:\\NODIR\\OUT.TXT (" +
                                                     Host("NODIR/OUT.TXT") + "): its parent " + Host("NODIR") +
                                                     " does not exist");
}

TEST_F(FailureDescriptionTest, DirectoryProblemsBeforeTheRun) {
  struct Case {
    std::string name;
    std::string problem;
  };
  const Case cases[] = {
      {"E:\\NEW", ""},
      {"E:\\ADIR", ""},
      {"E:\\NO\\NEW", "its parent " + Host("NO") + " does not exist"},
      {"E:\\AFILE\\NEW", "its parent " + Host("afile") + " is not a directory"},
      {"E:\\AFILE", "a file of that name is in the way"},
      {"Q:\\NEW", "drive Q: is not mapped; set DOS_DRIVE_Q to the host directory that is its root"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryProblem(c.name), c.problem) << c.name;
}

using cwtest::RunOptions;
using cwtest::RunProgram;

// Regression: running out of memory while the command line was copied, or while the
// first end-of-program action was put on its list, aborted (exit 134, no report).
TEST(StartUpMemoryTest, EveryAllocationOfTheStartUpFailsAsRunTimeError203) {
  const std::regex report(
      "(?:started\\|)?(?:\\[exit action\\])?(?:(?:\r\n)?allocation_probe: out of memory\r\n)?(Runtime error   203 at [0-9A-F]{4}:[0-9A-F]{4}\\.)(?:\\[exit action\\])?");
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
