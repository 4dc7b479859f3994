// The host-directory drive on a temporary tree: names anchored at its open root, and the
// link rule decided by the drive.
#include "support/drive_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace
}  // namespace cw::host
