// The host-directory drive on a temporary tree: names anchored at its open root, and the
// link rule decided by the drive.
#include "support/drive_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"
#include "testing/host_fixture.h"
#include "testing/temp_tree.h"

namespace cw::host {
namespace {

TEST(HostDirectoryDriveTest, NamesBelowTheRootAreTakenFromTheOpenRoot) {
  cwtest::TempTree tree;
  HostDirectoryDrive drive(tree.Root(), tree.Root());
  const std::pair<std::string, const char*> below[] = {
      {tree.Root(), "."}, {tree.Root() + "/a", "a"}, {tree.Root() + "/a/b.txt", "a/b.txt"}};
  for (const auto& [path, name] : below) {
    auto at = drive.Anchor(path);
    EXPECT_NE(at.dirFd, AT_FDCWD) << path;
    EXPECT_STREQ(at.name, name) << path;
  }
  for (const std::string& path : {std::string("/etc/passwd"), tree.Root() + "x/a"}) {
    auto at = drive.Anchor(path);
    EXPECT_EQ(at.dirFd, AT_FDCWD) << path;
    EXPECT_EQ(at.name, path);
  }
}

TEST(HostDirectoryDriveTest, LinksLeavingTheRootAreNotHeld) {
  cwtest::TempTree tree, outside;
  outside.Write("secret.txt", "s");
  tree.Write("cd/real/a.zip", "a");
  auto link = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), tree.Path(name).c_str()), 0) << name;
  };
  link("real", "cd/inner");                      // relative, stays
  link(tree.Path("cd/real"), "cd/absolute");     // absolute, stays
  link("../..", "cd/real/up");                   // relative, climbs off the root
  link(outside.Path("secret.txt"), "cd/secret"); // absolute, off the root
  HostDirectoryDrive drive(tree.Path("cd"), tree.Path("cd"));
  const std::pair<const char*, bool> cases[] = {
      {"cd", true},           {"cd/real", true},       {"cd/inner", true},
      {"cd/inner/a.zip", true}, {"cd/absolute", true}, {"cd/real/up", false},
      {"cd/secret", false},   {"cd/missing", false},
  };
  for (const auto& [name, held] : cases) EXPECT_EQ(drive.Holds(tree.Path(name)), held) << name;
  EXPECT_FALSE(drive.HoldsDirectory(tree.Path("cd/real/up")));
  EXPECT_TRUE(drive.HoldsDirectory(tree.Path("cd/inner")));
}

// The drive's reads on a tree with links of every kind: each open, listing and stat
// holds the link rule in its own call, with no check made before it.
class HeldReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_.Write("secret.txt", "s");
    outside_.MakeDirs("dir");
    tree_.Write("cd/real/a.zip", "a");
    link("real", "cd/inner");                          // relative, stays
    link(tree_.Path("cd/real"), "cd/absolute");        // absolute, back onto the drive
    link("../..", "cd/real/up");                       // relative, climbs off the root
    link(outside_.Path("secret.txt"), "cd/secret");    // absolute, off the root
    link("../real/up/" + Base(outside_) + "/secret.txt", "cd/real/far");  // climbs, then down
    link(outside_.Path("dir"), "cd/away");             // a directory off the root
    link("inner/../absolute/a.zip", "cd/chain");       // links through links, on the drive
    link("loop", "cd/loop");
  }
  static std::string Base(const cwtest::TempTree& t) { return t.Root().substr(t.Root().find_last_of('/') + 1); }
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), tree_.Path(name).c_str()), 0) << name;
  }
  cwtest::TempTree tree_, outside_;
};

// Regression: the drive's open followed any link; only a check made before it (by name,
// so racing a swap) kept a link off the CD from being read. The open holds the rule now.
TEST_F(HeldReadsTest, OpenReadRefusesLinksOffTheDriveByItself) {
  HostDirectoryDrive drive(tree_.Path("cd"), tree_.Path("cd"));
  struct Case { const char* name; int err; };
  const Case cases[] = {
      {"cd/real/a.zip", 0}, {"cd/inner/a.zip", 0}, {"cd/absolute/a.zip", 0}, {"cd/chain", 0},
      {"cd/secret", EXDEV}, {"cd/real/far", EXDEV}, {"cd/real/up/x", EXDEV},  {"cd/away/x", EXDEV},
      {"cd/loop", ELOOP},   {"cd/missing", ENOENT}, {"cd/real", EACCES},
  };
  for (const auto& c : cases) {
    int fd = -1;
    std::uint64_t size = 0;
    EXPECT_EQ(drive.OpenRead(tree_.Path(c.name), &fd, &size), c.err) << c.name;
    if (fd >= 0) {
      EXPECT_EQ(size, 1u) << c.name;
      close(fd);
    }
  }
}

TEST_F(HeldReadsTest, DirectoriesAndStatsHoldTheRule) {
  HostDirectoryDrive drive(tree_.Path("cd"), tree_.Path("cd"));
  int fd = -1;
  EXPECT_EQ(drive.OpenDirectory(tree_.Path("cd/away"), &fd), EXDEV);
  EXPECT_EQ(drive.OpenDirectory(tree_.Path("cd/real/up"), &fd), EXDEV);
  ASSERT_EQ(drive.OpenDirectory(tree_.Path("cd/absolute"), &fd), 0);
  std::vector<std::string> names;
  ASSERT_EQ(HostDirectoryDrive::ListOpen(fd, &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "far", "up"}));
  NodeStatus st;
  EXPECT_EQ(drive.StatIn(fd, tree_.Path("cd/real"), "a.zip", &st), 0);
  EXPECT_FALSE(st.isLink);
  EXPECT_EQ(drive.StatIn(fd, tree_.Path("cd/real"), "far", &st), EXDEV);
  EXPECT_EQ(drive.StatIn(fd, tree_.Path("cd/real"), "up", &st), EXDEV);
  close(fd);
  ASSERT_EQ(drive.OpenDirectory(tree_.Path("cd"), &fd), 0);
  ASSERT_EQ(drive.StatIn(fd, tree_.Path("cd"), "chain", &st), 0);
  EXPECT_TRUE(st.isLink);
  EXPECT_EQ(st.file.size, 1u);
  EXPECT_EQ(drive.StatIn(fd, tree_.Path("cd"), "secret", &st), EXDEV);
  close(fd);
  EXPECT_EQ(drive.StatHeld(tree_.Path("cd/away/.."), &st), EXDEV);
  EXPECT_EQ(drive.StatHeld(tree_.Path("cd/inner/.."), &st), 0);
  EXPECT_EQ(st.file.kind, FileStatus::Kind::kDirectory);
}

// Regression: a list swapped between a real file and a link to a host file while it was
// looked up and opened was read through the link now and then (the check and the open
// were two calls). Many opens against a swapping thread never read the host file.
TEST(HeldReadsRaceTest, ListSwappedForALinkIsNeverReadThroughIt) {
  cwtest::TempTree tree, outside;
  cwtest::ScopedEnv env;
  env.Set("DOS_DRIVE_D", tree.Path("cd"));
  outside.Write("passwd", "HOST FILE");
  tree.Write("cd/files.bbs", "list");
  tree.Write("cd/real.bbs", "list");
  ForgetDirectory("");
  const std::string name = tree.Path("cd/files.bbs");
  const std::string linkTmp = tree.Path("cd/link.tmp");
  const std::string realTmp = tree.Path("cd/real.tmp");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      symlink(outside.Path("passwd").c_str(), linkTmp.c_str());
      rename(linkTmp.c_str(), name.c_str());
      link(tree.Path("cd/real.bbs").c_str(), realTmp.c_str());
      rename(realTmp.c_str(), name.c_str());
    }
  });
  int readHost = 0, readList = 0;
  for (int i = 0; i < 20000; ++i) {
    int fd = -1;
    if (OpenRead("D:\\FILES.BBS", &fd) != 0) continue;
    char buf[16];
    long n = ReadBytes(fd, buf, sizeof buf);
    CloseFile(fd);
    std::string got(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (got == "HOST FILE") ++readHost;
    if (got == "list") ++readList;
  }
  stop.store(true);
  swapper.join();
  ForgetDirectory("");
  EXPECT_EQ(readHost, 0);
  EXPECT_GT(readList, 0);
}

}  // namespace
}  // namespace cw::host
