// DOS path text as tables; no disk.
#include "support/dos_path.h"

#include <gtest/gtest.h>

namespace cw::host {
namespace {

// A slash after a drive letter means that drive's root, while the same slash at the front of a
// path means the host's root.
TEST(DosPathTest, Starts) {
  using namespace std::string_literals;
  struct Case {
    std::string path;
    PathStart start;
    char drive;
    const char* rest;
  };
  // The rows with the s suffix carry their full length, so the bytes after the 0 reach the
  // function; a plain literal would be cut before the call and test nothing.
  const Case cases[] = {
      {"D:\\OS2\\FILES.BBS", PathStart::kDriveRoot, 'D', "\\OS2\\FILES.BBS"},
      {"d:/os2", PathStart::kDriveRoot, 'd', "/os2"},
      {"D:OS2", PathStart::kDriveCurrent, 'D', "OS2"},
      {"D:", PathStart::kDriveCurrent, 'D', ""},
      {"/srv/cd", PathStart::kHostRoot, 0, "/srv/cd"},
      {"\\GAMES", PathStart::kCurrentDriveRoot, 0, "\\GAMES"},
      {"GAMES\\A.ZIP", PathStart::kWorkingDirectory, 0, "GAMES\\A.ZIP"},
      {"", PathStart::kWorkingDirectory, 0, ""},
      {"D:\\A\0\\..\\ETC"s, PathStart::kDriveRoot, 'D', "\\A"},  // a 0 byte ends the path
      {"\0D:\\X"s, PathStart::kWorkingDirectory, 0, ""},
  };
  for (const Case& c : cases) {
    DosPathText t = ClassifyDosPath(c.path);
    EXPECT_EQ(t.start, c.start) << c.path;
    EXPECT_EQ(t.drive, c.drive) << c.path;
    EXPECT_EQ(t.rest, c.rest) << c.path;
  }
}

// With {'A'} and three "..", the first empties the list and lowers `kept` to 0, and the other two
// find nothing to take back. "..." is an ordinary name, and doubled or closing separators add no
// component.
TEST(DosPathTest, ComponentsWithDotsClampedAtTheStart) {
  struct Case {
    std::vector<std::string> base;
    const char* text;
    std::vector<std::string> components;
    std::size_t kept;
  };
  const Case cases[] = {
      {{}, "\\OS2\\UTIL\\FILES.BBS", {"OS2", "UTIL", "FILES.BBS"}, 0},
      {{"A", "B"}, "..\\C\\.\\D", {"A", "C", "D"}, 1},
      {{"A"}, "..\\..\\..\\ETC\\PASSWD", {"ETC", "PASSWD"}, 0},
      {{}, "\\..\\..\\etc/passwd", {"etc", "passwd"}, 0},
      {{"A", "B"}, "C//D\\", {"A", "B", "C", "D"}, 2},
      {{"A"}, ".", {"A"}, 1},
      {{}, "...\\x", {"...", "x"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> components = c.base;
    // The count has to start at the size of the base, because the function only ever lowers it.
    std::size_t kept = c.base.size();
    AppendComponents(c.text, components, kept);
    EXPECT_EQ(components, c.components) << c.text;
    EXPECT_EQ(kept, c.kept) << c.text;
  }
}

}  // namespace
}  // namespace cw::host
