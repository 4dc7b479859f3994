// FAT attributes, dates and the search rule from neutral records, as tables; no disk.
#include "support/fat_rules.h"

#include <gtest/gtest.h>

#include "support/paths.h"

namespace cw::host {
namespace {

using Kind = FileStatus::Kind;

TEST(FatRulesTest, Attributes) {
  struct Case {
    Kind kind;
    bool writable;
    const char* name;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {Kind::kRegular, true, "A.ZIP", kAttrArchive},
      {Kind::kRegular, false, "A.ZIP", kAttrArchive | kAttrReadOnly},
      {Kind::kRegular, true, ".profile", kAttrArchive | kAttrHidden},
      {Kind::kDirectory, true, "OS2", kAttrDirectory},
      {Kind::kDirectory, true, ".", kAttrDirectory},
      {Kind::kDirectory, true, "..", kAttrDirectory},
      {Kind::kDirectory, false, ".git", kAttrDirectory | kAttrReadOnly | kAttrHidden},
      {Kind::kOther, true, "PIPE", kAttrSystem},
  };
  // The record's own hidden flag stays false here, so the hidden bit in these rows comes from the
  // name alone.
  for (const Case& c : cases) {
    FileStatus s;
    s.kind = c.kind;
    s.writable = c.writable;
    EXPECT_EQ(FatAttributes(s, c.name), c.attribute) << c.name;
  }
}

// Both sides end as packed words, so an expected value is held only to FAT's two-second steps.
// Second 60 is first cut to 59, then halved to 29 units, which stand for 58. Year 99999999 is cut
// to 9999 and then to the end of 2107, while the invalid row is answered before its year 2000 is
// looked at.
TEST(FatRulesTest, PackedTimes) {
  struct Case {
    LocalTime when;
    FileDateTime packed;
  };
  const Case cases[] = {
      {{true, 1995, 3, 5, 12, 0, 0}, {1995, 3, 5, 12, 0, 0}},
      {{true, 1995, 3, 5, 12, 0, 60}, {1995, 3, 5, 12, 0, 58}},  // leap second
      {{true, 1970, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},      // before FAT's epoch
      {{true, 99999999, 1, 1, 0, 0, 0}, {2107, 12, 31, 23, 59, 58}},
      {{false, 2000, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},     // no local time known
  };
  for (const Case& c : cases) EXPECT_EQ(FatPackedTime(c.when), PackFileTime(c.packed)) << c.when.year;
}

TEST(FatRulesTest, EntriesAndTheSearchRule) {
  // The kind defaults to a regular file, so the size counts; plain narrowing to 32 bits would give
  // 705032704 instead of the held maximum.
  FileStatus big;
  big.size = 5'000'000'000ULL;
  EXPECT_EQ(FatEntry(big, "BIG.ISO").size, 4294967295u);
  FileStatus dir;
  dir.kind = Kind::kDirectory;
  // A nonzero size shows that the kind, not an empty record, makes the entry's size 0.
  dir.size = 4096;
  EXPECT_EQ(FatEntry(dir, "SUB").size, 0u);
  EXPECT_TRUE(FindAdmits(kAttrArchive | kAttrReadOnly, 0));
  EXPECT_FALSE(FindAdmits(kAttrArchive | kAttrHidden, kAttrReadOnly | kAttrArchive));
  EXPECT_TRUE(FindAdmits(kAttrArchive | kAttrHidden, kAttrHidden));
  // Asking for other special bits does not let a directory through: 0x10 without 0x06 is still
  // 0x10.
  EXPECT_FALSE(FindAdmits(kAttrDirectory, kAttrHidden | kAttrSystem));
  EXPECT_TRUE(FindAdmits(kAttrDirectory, kAttrDirectory));
  EXPECT_FALSE(FindAdmits(kAttrSystem, kAttrReadOnly | kAttrArchive));
}

}  // namespace
}  // namespace cw::host
