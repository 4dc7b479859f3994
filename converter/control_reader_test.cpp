/*
 * Pins the simple readers with fixed tables, then uses them as the measure for the fast ones.
 * SplitKeyword, MemoryLines, ReadAreaHeader and ReadAreaBody are checked against results written
 * out by hand. StreamLines is then compared line by line with MemoryLines over generated bytes,
 * and the in-place keyword tests with SplitKeywordView over combined words, blanks and rests. A
 * change to the line rules therefore has to be made in both line readers, or the comparison fails.
 */
#include "converter/control_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/temp_tree.h"

namespace quillon {
namespace {

TEST(SplitKeyword, Table) {
  struct Case {
    std::string line, keyword, rest;
  };
  // The fields are std::string because the last row holds a NUL: its length of 7 is given, as a
  // plain literal would end after "Tag a". In the two "%" rows the first word is "%" or "%ACS", so
  // neither reads as the keyword ACS.
  const Case cases[] = {
      {"\tDesc   Games  and such  ", "DESC", "Games  and such"},
      {"", "", ""},
      {" \t ", "", ""},
      {"END", "END", ""},
      {"  fileArea\tGames ; old\t ", "FILEAREA", "Games ; old"},
      {"% ACS Sysop", "%", "ACS Sysop"},
      {"%ACS Sysop", "%ACS", "Sysop"},
      {"a\xe4o x", "A\xe4O", "x"},  // only ASCII letters are folded
      {std::string("Tag a\0b", 7), "TAG", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const KeywordLine split = SplitKeyword(c.line);
    EXPECT_EQ(split.keyword.str(), c.keyword) << c.line;
    EXPECT_EQ(split.rest.str(), c.rest) << c.line;
  }
}

TEST(MemoryLines, LineEndsCtrlZAndCut) {
  // After "d" the first CR ends the line and the CR LF behind it ends an empty one, hence the ""
  // in the list below. The literal is split after \x1a because the "f" would otherwise be read as
  // a further hex digit.
  const std::string text = "a\r\nb\rc\nd\r\r\n" + std::string(300, 'x') + "\r\ne\x1a" "f\r\n";
  MemoryLines lines(text);
  const char* expected[] = {"a", "b", "c", "d", ""};
  for (const char* line : expected) {
    ASSERT_FALSE(lines.AtEnd());
    EXPECT_EQ(lines.NextLine(), line);
  }
  EXPECT_EQ(lines.NextLine(), std::string(255, 'x'));
  // The 45 characters past the cut belong to the line already given, so they do not turn up as a
  // line of their own.
  EXPECT_EQ(lines.NextLine(), "e");
  EXPECT_TRUE(lines.AtEnd());
  // Reading past the end is allowed and gives an empty line; the "f" behind the Ctrl-Z stays
  // unread.
  EXPECT_EQ(lines.NextLine(), "");
}

TEST(ReadAreaHeader, WholeKeywordsOnly) {
  MemoryLines lines(
      "AREAS x\r\nFileArea2 y\r\n; FileArea z\r\n  MsgArea  Mail one \r\n"
      "area Two\r\nFILEAREA Games ; old\r\nFileArea\r\nrest\r\n");
  // Three lines are passed over first: AREAS and FileArea2 are longer than their keywords, and the
  // third has ";" as its first word.
  AreaHeader header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kMsgArea);
  EXPECT_EQ(header.tag, "Mail one");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kArea);
  EXPECT_EQ(header.tag, "Two");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kFileArea);
  EXPECT_EQ(header.tag, "Games ; old");
  // A header with no tag is still a header, so a caller must tell the end by the kind and not by
  // an empty tag.
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kFileArea);
  EXPECT_EQ(header.tag, "");
  header = ReadAreaHeader(lines);
  EXPECT_EQ(header.kind, AreaKind::kNone);
  EXPECT_EQ(header.tag, "");
  EXPECT_TRUE(lines.AtEnd());
}

struct BodyCase {
  const char* text;
  AreaKind kind;
  bool messageAreas;
  bool accessSeen;
  const char* level;
  const char* keys;
  const char* description;
  const char* nextLine;  // the first line after the body
};

TEST(ReadAreaBody, Table) {
  // A repeated line replaces the earlier one: "ACS a" and then "ACS c/d" gives level c and keys d.
  // EndArea is not the whole word END, so that body goes on to the Desc behind it. In the last row
  // FILEINFOS counts as FILEINFO, while ACS and Desc mean nothing to a 2.xx area and leave
  // accessSeen false.
  const BodyCase cases[] = {
      {"ACS Normal/1\r\nDesc Games\r\nEnd FileArea\r\nnext\r\n", AreaKind::kFileArea, false, true, "Normal", "1",
       "Games", "next"},
      {"ACS Normal\r\nEND\r\nnext\r\n", AreaKind::kFileArea, false, true, "Normal", "", "", "next"},
      {"ACS /1\r\nend\r\nnext\r\n", AreaKind::kMsgArea, false, true, "", "1", "", "next"},
      {"ACS\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "", "", "", "next"},
      {"ACS a/b/c\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "a", "b/c", "", "next"},
      {"ACSX Sysop\r\nDESCRIPTION long\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "Sysop", "", "long",
       "next"},
      {"; ACS Sysop\r\n% ACS Sysop\r\n%ACS Sysop\r\nDesc x\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, false,
       "", "", "x", "next"},
      {"ACS a\r\nDesc b\r\nACS c/d\r\nDesc e\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "c", "d", "e",
       "next"},
      {"ACS a\r\nEndArea\r\nDesc b\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "a", "", "b", "next"},
      // A body without END runs on through the next area to the next END line.
      {"ACS a\r\nFileArea Two\r\nACS b\r\nDesc two\r\nEnd\r\nnext\r\n", AreaKind::kFileArea, false, true, "b", "",
       "two", "next"},
      {"ACS a\r\nDesc b\r\n", AreaKind::kFileArea, false, true, "a", "", "b", ""},
      // 2.xx: the file or the message side by /MSG.
      {"MsgAccess Twit\r\nMsgInfo Mail\r\nFileAccess Normal/1\r\nFileInfo Files\r\nEnd Area\r\nnext\r\n",
       AreaKind::kArea, false, true, "Normal", "1", "Files", "next"},
      {"MsgAccess Twit\r\nMsgInfo Mail\r\nFileAccess Normal/1\r\nFileInfo Files\r\nEnd Area\r\nnext\r\n",
       AreaKind::kArea, true, true, "Twit", "", "Mail", "next"},
      {"FILEINFOS x\r\nACS y\r\nDesc z\r\nEnd\r\nnext\r\n", AreaKind::kArea, false, false, "", "", "x", "next"},
  };
  for (const BodyCase& c : cases) {
    MemoryLines lines(c.text);
    // Fresh options for each case: ReadAreaBody sets acsDialect but never clears it, so a shared
    // object would carry the flag into the 2.xx rows.
    ConverterOptions options;
    options.messageAreas = c.messageAreas;
    const AreaBody body = ReadAreaBody(lines, c.kind, options);
    EXPECT_EQ(body.accessSeen, c.accessSeen) << c.text;
    EXPECT_EQ(body.accessLevel, c.level) << c.text;
    EXPECT_EQ(body.accessKeys, c.keys) << c.text;
    EXPECT_EQ(body.description, c.description) << c.text;
    // Shows that the END line itself was consumed and nothing behind it; without an END the input
    // is used up and the line is empty.
    EXPECT_EQ(lines.NextLine(), c.nextLine) << c.text;
    EXPECT_EQ(options.acsDialect, c.kind != AreaKind::kArea) << c.text;
  }
}

TEST(ReadAreaBody, AcsDialectStaysSetFor2xxAreasRead) {
  ConverterOptions options;
  MemoryLines lines("ACS x\r\nEnd\r\nFileAccess y\r\nEnd\r\n");
  ReadAreaBody(lines, AreaKind::kFileArea, options);
  // The second area is 2.xx and leaves the flag alone, so one 3.xx area decides it for the areas
  // read after it.
  ReadAreaBody(lines, AreaKind::kArea, options);
  EXPECT_TRUE(options.acsDialect);
}

TEST(IsWantedKind, ByMessageSwitch) {
  // The expectations for `files` rest on messageAreas being false by default.
  ConverterOptions files, messages;
  messages.messageAreas = true;
  EXPECT_TRUE(IsWantedKind(AreaKind::kArea, files));
  EXPECT_TRUE(IsWantedKind(AreaKind::kArea, messages));
  EXPECT_TRUE(IsWantedKind(AreaKind::kFileArea, files));
  EXPECT_FALSE(IsWantedKind(AreaKind::kFileArea, messages));
  EXPECT_FALSE(IsWantedKind(AreaKind::kMsgArea, files));
  EXPECT_TRUE(IsWantedKind(AreaKind::kMsgArea, messages));
  EXPECT_FALSE(IsWantedKind(AreaKind::kNone, files));
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Bytes that make every kind of line: CR, LF and CR LF ends, a CR LF parted by a block's
// end, lines longer than 255, blanks, NUL bytes, now and then a Ctrl-Z.
std::string LineSoup(unsigned seed, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run and a failure can be
    // repeated from the seed it prints. The choice is taken from bit 16 upwards, since the low
    // bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    const unsigned pick = (seed >> 16) % 100;
    if (pick < 10) {
      bytes += '\r';
    } else if (pick < 20) {
      bytes += '\n';
    } else if (pick < 35) {
      bytes += "\r\n";
    } else if (pick < 37) {
      // Runs of 200 to 599 characters: some stay below the cut at 255, others pass it, and the
      // longest are larger than a whole block of 512.
      bytes.append(200 + (seed >> 8) % 400, 'L');
    } else if (pick == 37 && (seed >> 9) % 8 == 0) {
      // Kept rare, because all bytes behind the first Ctrl-Z go unread. When the second condition
      // fails, a pick of 37 falls through to the blank below.
      bytes += '\x1a';
    } else if (pick < 45) {
      bytes += ' ';
    } else if (pick == 45) {
      bytes += '\0';
    } else {
      bytes += static_cast<char>('a' + (seed >> 10) % 26);
    }
  }
  return bytes;
}

// The lines read from a file in blocks are the lines of its bytes read in memory, in
// blocks of every size from the smallest, and each stays as it was until it is let go.
TEST(StreamLines, SameLinesAsMemoryInBlocksOfEverySize) {
  cwtest::TempTree tree;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // From 3097 bytes for seed 1 to 6880 for seed 40 at the least, so the small block sizes need
    // several blocks for a whole text.
    const std::string bytes = LineSoup(seed, 3000 + seed * 97);
    tree.Write("soup.ctl", bytes);
    for (const std::size_t blockSize : {std::size_t{512}, std::size_t{513}, std::size_t{777}, std::size_t{4096}}) {
      const int fd = open(tree.Path("soup.ctl").c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      StreamLines stream(fd, blockSize);
      MemoryLines memory(bytes);
      std::vector<std::pair<std::string_view, std::string>> kept;
      for (std::size_t n = 0;; ++n) {
        const bool end = memory.AtEnd();
        ASSERT_EQ(stream.AtEnd(), end) << seed << " " << blockSize << " line " << n;
        const std::string_view line = memory.NextLine();
        // The last round also compares a line asked for past the end, which both readers must give
        // as empty.
        ASSERT_EQ(stream.NextLine(), line) << seed << " " << blockSize << " line " << n;
        kept.emplace_back(line, std::string(line));
        if (n % 5 == 4 || end) {
          for (const auto& [view, copy] : kept) ASSERT_EQ(view, copy);
          kept.clear();
          // Letting go every fifth line frees the blocks left so far while the file is still being
          // read, so later reads can go into used blocks as well as new ones.
          stream.Forget();
        }
        if (end) break;
      }
      // StreamLines does not close its descriptor; that stays with whoever opened it.
      close(fd);
    }
  }
}

// The keyword tests in place agree with the split of a line into its first word and the
// rest, over lines of keywords in every letter case, blanks, and near-keywords.
TEST(KeywordsInPlace, AgreeWithTheSplit) {
  // The last two words test the folding: clearing bit 5 leaves \xc1 as it is, not an "A", and \x01
  // does not become a "C". Both literals are split so that the letter behind the escape is not
  // taken as a hex digit.
  const char* const words[] = {"FileArea", "filearea2", "AREA", "areas", "MsgArea", "ACS", "acsx", "Desc",
                               "DESCRIPTION", "FileAccess", "fileinfo", "MSGACCESS", "msginfo", "End", "ENDAREA",
                               "E", "", "%ACS", "\xc1" "CS", "a\x01" "cs"};
  const char* const rests[] = {"", " x", "\t Games  and such \t", "  ", " a/b/c"};
  const char* const keywords[] = {"AREA", "FILEAREA", "MSGAREA", "ACS", "DESC", "FILEACCESS", "FILEINFO",
                                  "MSGACCESS", "MSGINFO", "END"};
  for (const char* word : words) {
    for (const char* rest : rests) {
      for (const char* lead : {"", " ", "\t  "}) {
        const std::string line = std::string(lead) + word + rest;
        const KeywordView split = SplitKeywordView(line);
        const std::size_t at = FirstWordAt(line);
        EXPECT_EQ(at == line.size(), split.keyword.empty()) << line;
        if (at == line.size()) continue;
        for (const char* keyword : keywords) {
          const std::string_view k = keyword;
          // The size is compared first because a word shorter than the keyword cannot begin with
          // it. "acsx" begins with ACS here but fails the whole-word test below.
          const bool begins = split.keyword.size() >= k.size() && IsKeyword(split.keyword.substr(0, k.size()), k);
          EXPECT_EQ(WordBeginsWith(line, at, k), begins) << line << " " << k;
          EXPECT_EQ(WordIs(line, at, k), IsKeyword(split.keyword, k)) << line << " " << k;
          if (begins) {
            // The position may lie inside a longer word: for "DESCRIPTION x" and DESC it is at the
            // "R", and the remaining "RIPTION" must be skipped before the rest "x" is found.
            EXPECT_EQ(RestAfterWord(line, at + k.size()), split.rest) << line << " " << k;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillon
