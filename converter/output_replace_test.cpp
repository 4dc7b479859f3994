// quillon's output is replaced only when the whole list is written: runs of the real
// binary under a file-size limit, and a full disk made by the host layer's faults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/in_process_run.h"
#include "support/host.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cwtest::RunResult;
using cwtest::TempTree;

// A control file whose list is far larger than the limits below.
std::string LargeControlFile() {
  std::string ctl;
  for (int i = 0; i < 4000; ++i) ctl += "FileArea T" + std::to_string(i) + "\r\nACS Normal\r\nDesc Area\r\nEnd\r\n";
  return ctl;
}

// Runs quillon under `ulimit -f` (in the shell's blocks) with these arguments.
RunResult QuillonLimited(const TempTree& tree, int blocks, const std::vector<std::string>& args) {
  cwtest::RunOptions options;
  options.args = {"-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"", QUILLON_BINARY};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.cwd = tree.Root();
  options.closedInput = true;
  return cwtest::RunProgram("/bin/sh", options);
}

// The names in a directory that a run left besides those expected.
std::vector<std::string> TemporaryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find(".tmp") != std::string::npos) names.push_back(n);
  }
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Regression: a write that failed part-way (a file-size limit, a full disk) left the
// output truncated to what had been written; the README promised the earlier file.
TEST(QuillonFailedWrite, FileSizeLimitLeavesTheEarlierOutput) {
  TempTree tree;
  tree.Write("a.ctl", LargeControlFile());
  tree.Write("out.mec", "the earlier list\r\n");
  ASSERT_EQ(chmod(tree.Path("out.mec").c_str(), 0640), 0);
  tree.Write("lists/target.mec", "the linked list\r\n");
  fs::create_symlink("lists/target.mec", tree.Path("link.mec"));
  struct Case { const char* output; const char* file; const char* earlier; };
  const Case cases[] = {
      {"out.mec", "out.mec", "the earlier list\r\n"},
      {"link.mec", "lists/target.mec", "the linked list\r\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = QuillonLimited(tree, 8, {"a.ctl", c.output});
    EXPECT_EQ(r.exitCode, 101) << c.output << "\n" << r.output;
    EXPECT_NE(r.output.find("quillon: cannot write " + std::string(c.output) + " ("), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(".quillon-"), std::string::npos) << r.output;
    EXPECT_EQ(tree.Read(c.file), c.earlier) << c.output;
  }
  EXPECT_TRUE(fs::is_symlink(tree.Path("link.mec")));
  EXPECT_EQ(ModeOf(tree.Path("out.mec")), 0640u);
  EXPECT_TRUE(TemporaryNames(tree.Root()).empty());
  EXPECT_TRUE(TemporaryNames(tree.Path("lists")).empty());
  // A name not there before is not left half-written either.
  EXPECT_EQ(QuillonLimited(tree, 8, {"a.ctl", "new.mec"}).exitCode, 101);
  EXPECT_FALSE(tree.Exists("new.mec"));
  EXPECT_TRUE(TemporaryNames(tree.Root()).empty());
}

TEST(QuillonFailedWrite, ReplacementKeepsModeOwnerAndLink) {
  TempTree tree;
  tree.Write("a.ctl", LargeControlFile());
  tree.Write("lists/target.mec", "old");
  ASSERT_EQ(chmod(tree.Path("lists/target.mec").c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(tree.Path("lists/target.mec").c_str(), 4321, 4322), 0);
  }
  fs::create_symlink("lists/target.mec", tree.Path("link.mec"));
  const RunResult r = QuillonLimited(tree, 100000, {"a.ctl", "link.mec"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(tree.Path("link.mec")));
  EXPECT_EQ(tree.Read("lists/target.mec").substr(0, 5), "[CLS]");
  EXPECT_EQ(ModeOf(tree.Path("lists/target.mec")), 0604u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(stat(tree.Path("lists/target.mec").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_TRUE(TemporaryNames(tree.Path("lists")).empty());
  EXPECT_TRUE(TemporaryNames(tree.Root()).empty());
}

// Where a replacement would change what other names see, the list is written in place
// as before: a file of two hard links (both get the list), and the file the console is
// redirected to (the console's text and the list share it, as with /dev/stdout).
TEST(QuillonFailedWrite, SharedFilesAreWrittenInPlace) {
  TempTree tree;
  tree.Write("a.ctl", "FileArea A\r\nACS Normal\r\nDesc one\r\nEnd\r\n");
  tree.Write("out.mec", "old");
  ASSERT_EQ(link(tree.Path("out.mec").c_str(), tree.Path("other.mec").c_str()), 0);
  cwtest::RunOptions options;
  options.args = {"a.ctl", "out.mec"};
  options.cwd = tree.Root();
  options.closedInput = true;
  ASSERT_EQ(cwtest::RunProgram(QUILLON_BINARY, options).exitCode, 0);
  EXPECT_EQ(tree.Read("other.mec").substr(0, 6), "[CLS][");
  EXPECT_EQ(tree.Read("other.mec"), tree.Read("out.mec"));

  options.args = {"-c", "exec \"$0\" a.ctl console.mec > console.mec", QUILLON_BINARY};
  tree.Write("console.mec", "old");
  struct stat before {}, after {};
  ASSERT_EQ(stat(tree.Path("console.mec").c_str(), &before), 0);
  ASSERT_EQ(cwtest::RunProgram("/bin/sh", options).exitCode, 0);
  ASSERT_EQ(stat(tree.Path("console.mec").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the console's file, not a new one in its place
  EXPECT_NE(tree.Read("console.mec").find("[CLS]"), std::string::npos);
  EXPECT_TRUE(TemporaryNames(tree.Root()).empty());
}

// A full disk at the Nth write of the list, or when the list is put in place: the run
// stops with 101 and the earlier output stays, with no temporary file beside it.
TEST(QuillonFailedWriteDeathTest, FullDiskLeavesTheEarlierOutput) {
  struct Case { cw::host::Call call; int nth; };
  const Case cases[] = {{cw::host::Call::kWrite, 1}, {cw::host::Call::kWrite, 3}, {cw::host::Call::kClose, 1}};
  for (const auto& c : cases) {
    TempTree tree;
    tree.Write("a.ctl", LargeControlFile());
    tree.Write("b.mec", "old");
    EXPECT_EXIT(quillon::in_process::RunQuillonHere(
                    tree.Path("a.ctl"), tree.Path("b.mec"), [] {},
                    [&] { cw::host::FailNthCall(c.call, c.nth, ENOSPC); }),
        ::testing::ExitedWithCode(101), "")
        << "call " << static_cast<int>(c.call) << " #" << c.nth;
    EXPECT_EQ(tree.Read("b.mec"), "old");
    EXPECT_TRUE(TemporaryNames(tree.Root()).empty());
  }
}

}  // namespace
