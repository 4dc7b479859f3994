/*
 * Checks the zero-terminated string routines: comparison signs and exact differences, copying with
 * null arguments, searching, heap copies and overlapping moves. The comparison cases run from a
 * table, and the copying test works through one buffer, where later steps build on what earlier
 * ones left. Heap copies are released through the matching routine within the test.
 */
#include "support/sz_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cw {
namespace {

// Reduces a difference to -1, 0 or 1, for rows where only the order matters.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(SzCompareTest, Table) {
  struct {
    const char* a;
    const char* b;
    int want;      // exact value, or its sign when `signOnly`
    bool signOnly;
    bool noCase;
  } cases[] = {
      {nullptr, "", 0, false, false},
      {"", nullptr, 0, false, false},
      {"ab", "abc", -1, true, false},
      {"b", "a", 1, false, false},
      {"\x80", "z", 1, true, false},           // bytes above 127 sort above ASCII
      {"tempdir", "TEMPDIR", 0, false, true},
      {"[", "a", 26, false, true},             // '[' (91) against 'A' (65)
      {"Games", "GAMES", 0, false, true},
      {"a", "B", -1, false, true},
  };
  for (const auto& c : cases) {
    int got = c.noCase ? SzCompareNoCase(c.a, c.b) : SzCompare(c.a, c.b);
    if (c.signOnly) EXPECT_EQ(Sign(got), c.want) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    else EXPECT_EQ(got, c.want) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
  // The limit of 3 ends the comparison before 'X' meets 'Y'.
  EXPECT_EQ(SzCompareMax("abcX", "abcY", 3), 0);
  EXPECT_EQ(SzCompareMax("abc", "xyz", 0), 0);
  EXPECT_EQ(SzCompareMaxNoCase("/sdx", "/SD", 2), 0);
  // The second position compares the terminator of "/" with 'S', giving 0 - 83.
  EXPECT_EQ(SzCompareMaxNoCase("/", "/S", 2), -'S');
}

// The order of steps matters from the "ab" copy on: the buffer grows from "xyz" to "xyz12",
// "xyz12!" and "D:xyz12!", which is the 8 characters measured at the end.
TEST(SzCopyTest, CopiesWithNullRules) {
  char buf[16] = "junk";
  EXPECT_STREQ(SzCopyMax(buf, "abcdef", 3), "abc");
  EXPECT_STREQ(SzCopyMax(buf, "ab", 10), "ab");
  EXPECT_STREQ(SzCopyMax(buf, "ab", 0), "");
  EXPECT_STREQ(SzCopy(buf, nullptr), "");
  EXPECT_EQ(SzCopy(nullptr, "x"), nullptr);
  EXPECT_EQ(SzAppend(nullptr, "x"), nullptr);
  SzCopy(buf, "ab");
  char* end = SzCopyToEnd(buf, "xyz");
  // The returned pointer is the new terminator, three bytes in, where a chained copy would
  // continue.
  EXPECT_EQ(end, buf + 3);
  SzAppend(buf, "12");
  EXPECT_STREQ(buf, "xyz12");
  SzAppendChar(buf, '!');
  EXPECT_STREQ(buf, "xyz12!");
  SzInsertFront("D:", buf);
  EXPECT_STREQ(buf, "D:xyz12!");
  EXPECT_EQ(SzLength(nullptr), 0);
  EXPECT_EQ(SzLength(buf), 8);
  EXPECT_EQ(SzEnd(nullptr), nullptr);
  EXPECT_EQ(SzEnd(buf), buf + 8);
}

TEST(SzFindTest, FirstLastAndTerminator) {
  const char* t = "a.b.c";
  EXPECT_EQ(SzFindChar(t, '.'), t + 1);
  EXPECT_EQ(SzFindLastChar(t, '.'), t + 3);
  EXPECT_EQ(SzFindChar(t, 0), t + 5);
  EXPECT_EQ(SzFindLastChar(t, 0), t + 5);
  EXPECT_EQ(SzFindChar(t, 'q'), nullptr);
  EXPECT_EQ(SzFindChar(nullptr, 'a'), nullptr);
  // An array rather than a pointer to a literal, because SzUpper writes into the text.
  char up[] = "ab\xe4z";
  EXPECT_STREQ(SzUpper(up), "AB\xe4Z");
  EXPECT_EQ(SzToShort(nullptr), "");
}

// The general heap copy keeps no empty text (null stands for it); the converter's copy
// of a short string always gives a block, the empty text included.
TEST(HeapCopyTest, EmptyTextsAndExactCopies) {
  EXPECT_EQ(SzNewCopy(nullptr), nullptr);
  EXPECT_EQ(SzNewCopy(""), nullptr);
  char* copy = SzNewCopy("Games");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "Games");
  SzDisposeCopy(copy);
  SzDisposeCopy(nullptr);
  char* empty = ShortToNewSz(ShortString());
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  SzDisposeCopy(empty);
  // The short string cuts the 300 characters to 255 before the heap copy is made.
  char* tag = ShortToNewSz(ShortString(std::string(300, 't')));
  EXPECT_EQ(SzLength(tag), 255);
  SzDisposeCopy(tag);
}

TEST(MoveBytesTest, HandlesOverlapBothWays) {
  char buf[] = "abcdef";
  // The destination starts inside the source, so a plain forward byte loop would reread bytes it
  // had just written and give "ababab".
  MoveBytes(buf + 2, buf, 4);
  EXPECT_EQ(std::string(buf, 6), "ababcd");
  char buf2[] = "abcdef";
  // Here the destination lies before the source, so a backward loop would go wrong instead, giving
  // "efefef".
  MoveBytes(buf2, buf2 + 2, 4);
  EXPECT_EQ(std::string(buf2, 6), "cdefef");
  EXPECT_EQ(MaxLong(3, 7), 7);
  EXPECT_EQ(MaxLong(-1, -5), -1);
}

}  // namespace
}  // namespace cw
