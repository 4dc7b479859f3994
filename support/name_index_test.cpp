// The name index as tables of lookups; no disk.
#include "support/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "support/short_string.h"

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

// Every byte value, inside the first eight bytes of a name and after them: only the 26
// ASCII letters match their other case ('`' and '@', 0xE1 and 0xC1 differ by the same bit).
TEST(NameIndexTest, OnlyAsciiLettersMatchTheirOtherCase) {
  for (std::size_t at : {0, 5, 7, 10}) {
    for (int c = 1; c < 256; ++c) {
      std::string name(12, '_');
      name[at] = static_cast<char>(c);
      std::string other = name;
      other[at] = static_cast<char>(c ^ 0x20);
      bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      EXPECT_EQ(NameIndex({name}).LookUp(other).value_or(""), letter ? name : "") << at << " " << c;
    }
  }
}

// An index made empty, as well as one of an empty listing, finds nothing and then keeps
// what is entered.
TEST(NameIndexTest, AnEmptyIndexTakesNames) {
  for (NameIndex idx : {NameIndex(), NameIndex(std::vector<std::string>{})}) {
    EXPECT_FALSE(idx.LookUp("a").has_value());
    EXPECT_FALSE(idx.Contains(""));
    idx.Remove("a");
    idx.Insert("A;1");
    EXPECT_EQ(idx.LookUp("a").value_or(""), "A;1");
    EXPECT_EQ(idx.Names(), std::vector<std::string>{"A;1"});
    idx.Remove("A;1");
    EXPECT_EQ(idx.Size(), 0u);
    EXPECT_FALSE(idx.LookUp("a").has_value());
  }
}

// The lookup rule checked name by name against every name listed: the exact name, else
// the least in byte order of those with the component's key; after a listing and many
// inserts and removes in random order, as a run's staged outputs and renames make them.
TEST(NameIndexTest, LookUpsAfterManyUpdatesMatchTheRuleOverAllNames) {
  const char* stems[] = {"a", "A", "files.bbs", "Files.BBS", "FILES.BBS", "files.bbs;1", "FILES.BBS;2",
                         "x;", "X;", "ab", "aB", "Ab", "\xE4t", "\xC4t", "b;c", "B;C", ""};
  std::mt19937 rng(7);
  auto randomName = [&] { return std::string(stems[rng() % std::size(stems)]) + std::to_string(rng() % 5); };
  // A listing to start from (with a name twice, as a listing never has it), then updates
  // that take listed names out, put them back and add others.
  std::vector<std::string> listing;
  for (int i = 0; i < 40; ++i) listing.push_back(randomName());
  listing.push_back(listing.front());
  std::set<std::string> truth(listing.begin(), listing.end());
  NameIndex idx(listing);
  ASSERT_EQ(idx.Size(), truth.size());
  for (int step = 0; step < 4000; ++step) {
    std::string name = randomName();
    if (rng() % 3 == 0) {
      idx.Remove(name);
      truth.erase(name);
    } else {
      idx.Insert(name);
      truth.insert(name);
    }
  }
  ASSERT_EQ(idx.Size(), truth.size());
  EXPECT_EQ(idx.Names(), std::vector<std::string>(truth.begin(), truth.end()));
  for (const char* stem : stems) {
    for (int k = 0; k < 5; ++k) {
      for (std::string probe : {std::string(stem) + std::to_string(k), NameKey(std::string(stem) + std::to_string(k))}) {
        std::string expected;
        if (truth.count(probe)) {
          expected = probe;
        } else {
          // Byte order: the first match is the least. A query with its own version
          // ('files.bbs;10') matches only that name, in any letter case.
          bool versioned = NameKey(probe).size() != probe.size();
          for (const std::string& n : truth)
            if (NameKey(n) == NameKey(probe) && (!versioned || UpCased(n) == UpCased(probe))) {
              expected = n;
              break;
            }
        }
        EXPECT_EQ(idx.LookUp(probe).value_or(""), expected) << probe;
        EXPECT_EQ(idx.Contains(probe), truth.count(probe) == 1) << probe;
      }
    }
  }
}

}  // namespace
}  // namespace cw
