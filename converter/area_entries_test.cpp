#include "converter/area_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/short_string.h"
#include "support/sz_string.h"

namespace quillon {
namespace {

// The tags of the entries in the list's order, joined by commas.
std::string Tags(const AreaEntries& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    if (i > 0) out += ',';
    out += entries.At(i).tag;
  }
  return out;
}

AreaEntries Filled(bool sorted, bool byDescription, const std::vector<std::pair<const char*, const char*>>& areas) {
  AreaEntries entries;
  entries.SetOrder(sorted, byDescription);
  for (const auto& [tag, description] : areas) EXPECT_TRUE(entries.Insert(MakeAreaEntry(tag, "", "", description)));
  return entries;
}

TEST(AreaEntries, UnsortedKeepsReadingOrderAndDuplicates) {
  EXPECT_EQ(Tags(Filled(false, false, {{"b", ""}, {"a", ""}, {"b", ""}, {"C", ""}})), "b,a,b,C");
}

struct OrderCase {
  bool byDescription;
  std::vector<std::pair<const char*, const char*>> areas;  // tag, description in reading order
  const char* expected;                                   // tags in the list's order
};

TEST(AreaEntries, SortedInsertionOrder) {
  const OrderCase cases[] = {
      // Letter case is ignored; equal keys: the entry read later stands first.
      {false, {{"Games", ""}, {"GAMES", ""}, {"games", ""}}, "games,GAMES,Games"},
      {false, {{"b", ""}, {"A", ""}, {"c", ""}, {"a", ""}}, "a,A,b,c"},
      // "[", "\", "]", "^", "_" and "`" sort after every letter; bytes above 127 last.
      {false, {{"_x", ""}, {"z", ""}, {"\x80", ""}, {"[", ""}, {"A", ""}, {"`", ""}}, "A,z,[,_x,`,\x80"},
      {false, {{"ab", ""}, {"a", ""}, {"", ""}, {"AB", ""}}, ",a,AB,ab"},
      // Keys alike over their first eight characters are told apart by the rest.
      {false, {{"abcdefgh2", ""}, {"ABCDEFGH1", ""}, {"abcdefgh", ""}, {"abcdefgh1", ""}, {"abcdefgH", ""}},
       "abcdefgH,abcdefgh,abcdefgh1,ABCDEFGH1,abcdefgh2"},
      // By description; the areas without a description come first, later ones before.
      {true, {{"t1", "beta"}, {"t2", ""}, {"t3", "Alpha"}, {"t4", ""}, {"t5", "BETA"}}, "t4,t2,t3,t5,t1"},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(Tags(Filled(true, c.byDescription, c.areas)), c.expected) << c.expected;
}

TEST(AreaEntries, SortedInsertionMatchesAStableSortOnManyDescriptions) {
  AreaEntries entries;
  entries.SetOrder(true, true);
  std::vector<std::string> keys;
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Lengths 7 to 9 over three letters: many keys share their first 8 characters.
    std::string key(7 + (seed >> 16) % 3, 'a');
    for (char& ch : key) {
      seed = seed * 1103515245u + 12345u;
      ch = "aA_"[(seed >> 16) % 3];
    }
    keys.push_back(key);
    entries.Insert(MakeAreaEntry(std::to_string(i), "", "", key));
  }
  // The same order by other means: folded key ascending, and among equal keys the
  // later entry first.
  std::vector<int> index(keys.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int>(i);
  auto folded = [&](int i) {
    std::string f = keys[static_cast<std::size_t>(i)];
    for (char& ch : f) ch = cw::UpCase(ch);
    return f;
  };
  std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
    const std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a > b;
  });
  ASSERT_EQ(entries.Count(), keys.size());
  for (std::size_t i = 0; i < index.size(); ++i) {
    ASSERT_EQ(entries.At(i).tag, std::to_string(index[i])) << i;
  }
}

// The sorted insertion as the rules state it: a binary search for the first position
// whose key is not below the new key (SzCompareNoCase), and the new entry put there.
std::vector<std::size_t> InsertionOrder(const std::vector<std::string>& keys) {
  std::vector<std::size_t> order;
  for (std::size_t n = 0; n < keys.size(); ++n) {
    std::size_t low = 0;
    std::size_t high = order.size();
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      if (cw::SzCompareNoCase(keys[order[mid]].c_str(), keys[n].c_str()) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(low), n);
  }
  return order;
}

// 16380 entries, the most the list holds, sorted by description and by tag: keys of
// every byte but NUL, of lengths 0 to 40, many alike in their first 8 or 16 characters
// but for letter case (word-like descriptions), in the order of the rules' insertion.
TEST(AreaEntries, SortMatchesTheRulesInsertionOn16380Entries) {
  const char* const words[] = {"Utilities", "UTILITIES", "utilities for", "Games", "games and", "FidoNet Echo:",
                               "fidonet echo:", "Shareware", "[new]", "_old", "`x", "\\dir", "^up", "zz", ""};
  unsigned seed = 99;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<std::string> tags, descriptions;
  for (std::size_t i = 0; i < AreaEntries::kMaxEntries; ++i) {
    std::string description;
    for (unsigned k = next(5); k > 0; --k) description += std::string(words[next(std::size(words))]) + " ";
    if (next(4) == 0) {
      for (unsigned k = next(12); k > 0; --k) description += static_cast<char>(1 + next(255));
    }
    description = description.substr(0, 40);
    std::string tag(next(12), 'x');
    for (char& c : tag) c = "aAbB[_\x80\xe1"[next(8)];
    tags.push_back(tag);
    descriptions.push_back(description);
  }
  for (const bool byDescription : {true, false}) {
    AreaEntries entries;
    entries.SetOrder(true, byDescription);
    for (std::size_t i = 0; i < tags.size(); ++i) {
      ASSERT_TRUE(entries.Insert(MakeAreaEntry(tags[i], std::to_string(i), "", descriptions[i])));
    }
    const std::vector<std::size_t> expected = InsertionOrder(byDescription ? descriptions : tags);
    ASSERT_EQ(entries.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(entries.At(i).accessLevel, std::to_string(expected[i])) << (byDescription ? "/SD " : "/S ") << i;
    }
  }
}

TEST(AreaEntries, GrowsBy40AndStopsAt16380) {
  AreaEntries entries;
  EXPECT_EQ(entries.Room(), 40u);
  for (int i = 0; i < 40; ++i) entries.Insert(MakeAreaEntry("t", "", "", ""));
  EXPECT_EQ(entries.Room(), 40u);
  entries.Insert(MakeAreaEntry("t", "", "", ""));
  EXPECT_EQ(entries.Room(), 80u);
  while (entries.Count() < AreaEntries::kMaxEntries) ASSERT_TRUE(entries.Insert(MakeAreaEntry("t", "", "", "")));
  EXPECT_EQ(entries.Room(), 16400u);
  EXPECT_FALSE(entries.Insert(MakeAreaEntry("late", "", "", "")));
  EXPECT_EQ(entries.Count(), 16380u);
  EXPECT_EQ(OverflowReport(), "Option Collection Error: Collection Overflow info:16380");
}

TEST(AreaEntries, TextsEndAtTheirFirstNul) {
  const AreaEntry entry = MakeAreaEntry(std::string_view("ab\0cd", 5), "N\0x", "", std::string_view("\0z", 2));
  EXPECT_EQ(entry.tag, "ab");
  EXPECT_EQ(entry.accessLevel, "N");
  EXPECT_EQ(entry.description, "");
}

TEST(AreaEntries, AreasWithNoTextAtAllAreKept) {
  // A control file may name an area with nothing after the keyword; such an area comes
  // first here, when no storage has been taken yet.
  for (bool sorted : {false, true}) {
    EXPECT_EQ(Tags(Filled(sorted, false, {{"", ""}, {"b", "x"}, {"", ""}})), sorted ? ",,b" : ",b,") << sorted;
  }
}

}  // namespace
}  // namespace quillon
