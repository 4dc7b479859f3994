// The name index as tables of lookups; no disk.
#include "support/name_index.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(NameIndexTest, Keys) {
  const std::pair<const char*, const char*> cases[] = {
      {"files.bbs", "FILES.BBS"}, {"FILES.BBS;1", "FILES.BBS"}, {"readme;12", "README"},
      {"a;b", "A;B"},             {"x;", "X;"},                 {"\xE4t;1", "\xE4T"},
      {"", ""},                   {";1", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(NameKey(name), key) << name;
}

TEST(NameIndexTest, LookUps) {
  NameIndex idx({"Files.BBS", "files.bbs", "README.TXT;1", "os2", "OS2.ZIP", "b"});
  const std::pair<const char*, const char*> cases[] = {
      {"files.bbs", "files.bbs"},    // the exact name wins
      {"FILES.BBS", "Files.BBS"},    // else the first in byte order
      {"readme.txt", "README.TXT;1"}, // the version suffix on disk is ignored
      {"README.TXT;1", "README.TXT;1"},
      {"OS2", "os2"},
      {"B", "b"},
      {"os2.zip", "OS2.ZIP"},
      {"NONE", ""},
      {"FILES.BB", ""},
  };
  for (const auto& [component, found] : cases) EXPECT_EQ(idx.LookUp(component).value_or(""), found) << component;
}

// Regression: a query with its own version suffix ('os2;1') found the plain 'os2', so a
// search named an entry its pattern does not match. Only names on disk carry ';N'.
TEST(NameIndexTest, VersionOnTheQueryIsNotDropped) {
  NameIndex idx({"os2", "Dirs.TXT", "noext", "readme.txt;1", "A.ZIP;2"});
  const std::pair<const char*, const char*> cases[] = {
      {"os2;1", ""},          {"os2;0", ""},          {"Dirs.TXT;1", ""},
      {"noext;0", ""},        {"README.TXT;1", "readme.txt;1"}, {"readme.txt;2", ""},
      {"a.zip;2", "A.ZIP;2"}, {"a.zip", "A.ZIP;2"},   {"README.TXT", "readme.txt;1"},
  };
  for (const auto& [component, found] : cases) EXPECT_EQ(idx.LookUp(component).value_or(""), found) << component;
}

TEST(NameIndexTest, KeptCurrentByInsertAndRemove) {
  NameIndex idx({"b.txt"});
  idx.Insert("A.TXT");
  idx.Insert("A.TXT");
  EXPECT_EQ(idx.Size(), 2u);
  EXPECT_EQ(idx.LookUp("a.txt").value_or(""), "A.TXT");
  idx.Insert("a.txt");
  EXPECT_EQ(idx.LookUp("a.txt").value_or(""), "a.txt");
  EXPECT_EQ(idx.LookUp("A.tXt").value_or(""), "A.TXT");
  idx.Remove("A.TXT");
  idx.Remove("NEVER");
  EXPECT_EQ(idx.LookUp("A.tXt").value_or(""), "a.txt");
  EXPECT_TRUE(idx.Contains("a.txt"));
  EXPECT_FALSE(idx.Contains("A.TXT"));
  EXPECT_EQ(idx.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
}  // namespace cw
