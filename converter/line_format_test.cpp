#include "converter/line_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

const AreaEntry kMuffins = MakeAreaEntry("MUF", "Normal", "1", "Muffins");

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

std::string Format(std::string_view format, const AreaEntry& entry = kMuffins, bool withAccess = false,
                   bool acsDialect = false) {
  ConverterOptions options;
  options.withAccess = withAccess;
  options.acsDialect = acsDialect;
  return FormatAreaLine(format, entry, options);
}

struct FormatCase {
  const char* format;
  bool withAccess;
  bool acsDialect;
  std::string expected;
};

// The documented examples: tag MUF, description Muffins, level Normal, keys 1.
TEST(FormatAreaLine, DocumentedExamples) {
  const FormatCase cases[] = {
      {"[lightmagenta]%N:10 [gray]... [cyan]%D", false, false,
       "[lightmagenta]MUF" + Spaces(7) + " [gray]... [cyan]Muffins"},
      {"[red]%N:15:R [green]-[yellow] %D:40", false, false,
       "[red]MUF" + Spaces(12) + " [green]-[yellow] Muffins" + Spaces(33)},
      {"%N:-2:L", false, false, "MUF"},
      {"%N:10:L|%D:4", false, false, Spaces(7) + "MUF|Muff"},
      {"%N:10:C|", false, false, Spaces(4) + "MUF" + Spaces(3) + "|"},
      {"%N %D %A/%K", true, false, "[ifkey]1 [GE Normal]MUF Muffins Normal/1"},
      {"%N %D", true, true, "[ACS Normal/1]MUF Muffins"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.format, kMuffins, c.withAccess, c.acsDialect), c.expected) << c.format;
  }
}

// Which steps run: each token step only after the one before it replaced something.
TEST(FormatAreaLine, StopsWhereATokenIsMissing) {
  const FormatCase cases[] = {
      {"%D only", false, false, "%D only"},
      {"%D %A", true, false, "[ifkey]1 [GE Normal]%D %A"},
      {"%N %A %K", false, false, "MUF %A %K"},
      {"%n and %d", false, false, "MUF and Muffins"},
      {"%N%N %D%D", false, false, "MUFMUF MuffinsMuffins"},
      {"", false, false, ""},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.format, kMuffins, c.withAccess, c.acsDialect), c.expected) << c.format;
  }
}

TEST(FormatAreaLine, EmptyLevelOrKeysKeepTheirTokensAndGuards) {
  EXPECT_EQ(Format("%N %D %A %K", MakeAreaEntry("MUF", "Normal", "", "Muffins"), true, false),
            "[GE Normal]MUF Muffins Normal %K");
  EXPECT_EQ(Format("%N %D %A %K", MakeAreaEntry("MUF", "", "1", "Muffins"), true, false),
            "[ifkey]1 MUF Muffins %A 1");
  EXPECT_EQ(Format("%N", MakeAreaEntry("MUF", "", "", ""), true, false), "MUF");
  EXPECT_EQ(Format("%N", MakeAreaEntry("MUF", "Normal", "", ""), true, true), "[ACS Normal/]MUF");
  EXPECT_EQ(Format("%N", MakeAreaEntry("MUF", "", "", ""), true, true), "[ACS /]MUF");
}

TEST(FormatAreaLine, TagHoldingTheDescriptionTokenIsChangedByTheDescriptionStep) {
  EXPECT_EQ(Format("%N %D", MakeAreaEntry("a%db", "", "", "X")), "aXb X");
}

TEST(FormatAreaLine, GuardsAreSearchedForTokensToo) {
  EXPECT_EQ(Format("%N", MakeAreaEntry("MUF", "%N", "", ""), true, true), "[ACS MUF/]MUF");
}

TEST(FormatAreaLine, LineIsCutAt255) {
  const std::string longText(250, 'x');
  EXPECT_EQ(Format("%N %D", MakeAreaEntry("MUF", longText, "", "Muffins"), true, true),
            ("[ACS " + longText).substr(0, 255));
  EXPECT_EQ(Format("%N:200|%D:200", MakeAreaEntry("MUF", "", "", "Muffins")),
            ("MUF" + Spaces(197) + "|Muffins" + Spaces(193)).substr(0, 255));
}

// Regression: a value holding its own token (a description "%D") was found again by the
// next search from the start of the line, so the replacement never ended.
TEST(FormatAreaLine, ValueHoldingItsOwnTokenDoesNotLoop) {
  EXPECT_EQ(Format("%N %D|%D", MakeAreaEntry("%N", "", "", "50%D")), "%N 50%D|50%D");
  EXPECT_EQ(Format("%N:5|", MakeAreaEntry("%n", "", "", "")), "%n   |");
}

// MECCA reads "[" as a token and "[[" as one "[": every bracket a value brings in is
// written twice, the format's own tokens and the guards are not. The widths and the cut
// at 255 count the characters as shown.
TEST(FormatAreaLine, BracketsOfValuesAreDoubled) {
  const AreaEntry brackets = MakeAreaEntry("[T]", "Nor[mal", "[1", "[cls]Comms [modems]");
  const FormatCase cases[] = {
      {"[cyan]%N:4[gray]%D", false, false, "[cyan][[T] [gray][[cls]Comms [[modems]"},
      {"%N %D", false, false, "[[T] [[cls]Comms [[modems]"},
      {"%N|%D|%A|%K", false, false, "[[T]|[[cls]Comms [[modems]|Nor[[mal|[[1"},
      {"[red]%N:5|%D:8:L", false, false, "[red][[T]  |[[cls]Com"},
      {"%N:-6:C|", false, false, "  [[T] |"},
      {"%N", true, true, "[ACS Nor[mal/[1][[T]"},
      {"%N", true, false, "[ifkey][1 [GE Nor[mal][[T]"},
      {"[[%D only", false, false, "[[%D only"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Format(c.format, brackets, c.withAccess, c.acsDialect), c.expected) << c.format;
  }
  // A tag holding "%D" gets the description inside it, doubled as well.
  EXPECT_EQ(Format("%N", MakeAreaEntry("a%Db", "", "", "[x")), "a[[xb");
  EXPECT_EQ(Format("%N %D", MakeAreaEntry("a%Db", "", "", "[x")), "a[[xb [[x");
}

TEST(FormatAreaLine, CutAt255NeverPartsADoubledBracket) {
  const std::string brackets(300, '[');
  EXPECT_EQ(Format("%N%D", MakeAreaEntry("x", "", "", brackets)), "x" + std::string(2 * 254, '['));
  EXPECT_EQ(Format("%N:-10|%D", MakeAreaEntry("T", "", "", std::string(243, 'y') + "[[[")),
            "T" + Spaces(9) + "|" + std::string(243, 'y') + "[[");
}

struct TokenCase {
  const char* line;
  const char* value;
  std::string expected;
};

// One token's width and justification, value MUF unless stated.
TEST(ReplaceToken, WidthsAndJustification) {
  const TokenCase cases[] = {
      {"%N:10", "", Spaces(10)},
      {"%N:+10|", "MUF", "MUF" + Spaces(7) + "|"},
      {"%N:0|", "MUF", "MUF|"},
      {"%N:0:L|", "MUF", "MUF|"},
      {"%N:3", "GENERAL", "GEN"},
      {"%N:-3", "GENERAL", "GENERAL"},
      {"%N:-6:L", "MUF", "   MUF"},
      {"%N:10:r", "MUF", "MUF" + Spaces(7) + ":r"},
      {"%N:5:x", "MUF", "MUF  :x"},
      {"%N:5:", "MUF", "MUF  :"},
      {"%N:4:C", "MUF", " MUF"},
      {"%N:5:C", "MUF", "  MUF"},
      {"%N:6:C", "MUF", "  MUF "},
      {"x%N", "MUF", "xMUF"},
      {"%N:007", "MUF", "MUF    "},
      {"%N:000000000000000000000000005|", "MUF", "MUF|"},  // read over 20: 0
  };
  for (const TokenCase& c : cases) {
    cw::ShortString line(c.line);
    EXPECT_TRUE(ReplaceToken("%N", c.value, line)) << c.line;
    EXPECT_EQ(line.str(), c.expected) << c.line;
  }
}

// A colon without a valid width: the value goes where the token stood and the colon and
// what follows stay as text; the occurrence still counts as replaced.
TEST(ReplaceToken, ColonWithoutWidthStaysAsText) {
  const TokenCase cases[] = {
      {"%N: %D", "MUF", "MUF: %D"},
      {"%N:R", "MUF", "MUF:R"},
      {"%N:", "MUF", "MUF:"},
      {"%N:-", "MUF", "MUF:-"},
      {"%N:+:L", "MUF", "MUF:+:L"},
      {"%N:5-3", "MUF", "MUF:5-3"},
      {"%N:--5", "MUF", "MUF:--5"},
  };
  for (const TokenCase& c : cases) {
    cw::ShortString line(c.line);
    EXPECT_TRUE(ReplaceToken("%N", c.value, line)) << c.line;
    EXPECT_EQ(line.str(), c.expected) << c.line;
  }
}

TEST(ReplaceToken, WidthsAbove255ActAs255) {
  cw::ShortString line("%N:300");
  ASSERT_TRUE(ReplaceToken("%N", "MUF", line));
  EXPECT_EQ(line.str(), "MUF" + Spaces(252));
  line = cw::ShortString("%N:-99999999999999999999:L");
  ASSERT_TRUE(ReplaceToken("%N", "MUF", line));
  EXPECT_EQ(line.str(), Spaces(252) + "MUF");
  line = cw::ShortString("%N:32768");
  ASSERT_TRUE(ReplaceToken("%N", std::string(300, 'y'), line));
  EXPECT_EQ(line.str(), std::string(255, 'y'));
}

TEST(ReplaceToken, ValueIsInsertedAsItIs) {
  cw::ShortString line("%N:4|");
  ASSERT_TRUE(ReplaceToken("%N", "[a]", line));
  EXPECT_EQ(line.str(), "[a] |");
}

TEST(ReplaceToken, AbsentTokenLeavesTheLine) {
  cw::ShortString line("% N %");
  EXPECT_FALSE(ReplaceToken("%N", "MUF", line));
  EXPECT_EQ(line.str(), "% N %");
}

TEST(ReplaceAllTokens, CountsEveryOccurrence) {
  cw::ShortString line("%n-%N-%N");
  EXPECT_EQ(ReplaceAllTokens("%N", "ab", line), 3);
  EXPECT_EQ(line.str(), "ab-ab-ab");
  line = cw::ShortString(std::string(255, '%'));  // no N anywhere
  EXPECT_EQ(ReplaceAllTokens("%N", "", line), 0);
  line = cw::ShortString(std::string(254, 'N'));
  EXPECT_EQ(ReplaceAllTokens("%N", "%N%N", line), 0);
}

// Regression: with a value that contains the token, each search from the line's start
// found the inserted value again and the replacement never came to an end.
TEST(ReplaceAllTokens, SelfContainingValueEnds) {
  cw::ShortString line("%D|%D");
  EXPECT_EQ(ReplaceAllTokens("%D", "x%dy", line), 2);
  EXPECT_EQ(line.str(), "x%dy|x%dy");
  std::string many;
  for (int i = 0; i < 127; ++i) many += "%N";
  line = cw::ShortString(many);
  EXPECT_EQ(ReplaceAllTokens("%N", "%N%N%N", line), 43);  // the later ones fall off at 255
  EXPECT_EQ(line.size(), 255u);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// The compiled format gives the line of the formatter's rules, for formats made of
// tokens, widths, justifications, colons, brackets and percent signs in any order, and
// for values that hold tokens, brackets, colons and digits or run long.
TEST(CompiledFormat, GivesTheLinesOfTheRules) {
  const std::string longLiteral(90, 'f');
  const char* const formatPieces[] = {"%N", "%n", "%D", "%d", "%A", "%a", "%K", "%k", ":", ":5", ":-7", ":+3", ":0",
                                      ":12", ":300", ":L", ":R", ":C", ":r", "[red]", "[[", "%", "%%", "x", " ",
                                      "|", "12", "-", longLiteral.c_str()};
  const std::string longValue(200, 'v');
  const char* const valuePieces[] = {"", "MUF", "[cls]", "%D", "%n", "a%", ":12", "R", " ", "Normal", "1",
                                     "[", "7", "Dx", "Ay", "k", longValue.c_str()};
  unsigned seed = 2024;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto value = [&] {
    std::string v;
    for (unsigned k = next(4); k > 0; --k) v += valuePieces[next(std::size(valuePieces))];
    return v;
  };
  // Formats where a width or a token would run into a value replaced before it.
  const char* const valueDependent[] = {"%N %D:1%N", "%N %D:%N", "%N %D %K:3%A", "%N:5:%D", "%%N %D", "%N %%D",
                                        "%N%%D:2%N", "%N %D %K:-%A|"};
  int piecewise = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string format;
    if (round % 10 == 0) format = valueDependent[(round / 10) % std::size(valueDependent)];
    for (unsigned k = 1 + next(10); k > 0; --k) format += formatPieces[next(std::size(formatPieces))];
    format = format.substr(0, cw::kShortMax);
    ConverterOptions options;
    options.withAccess = next(2) == 1;
    options.acsDialect = next(2) == 1;
    const CompiledFormat compiled(format, options);
    piecewise += compiled.ByRules() ? 0 : 1;
    for (int e = 0; e < 8; ++e) {
      const AreaEntry entry = MakeAreaEntry(value(), value(), value(), value());
      std::string line = "before|";
      compiled.AppendLine(line, entry);
      ASSERT_EQ(line, "before|" + FormatAreaLine(format, entry, options))
          << "format '" << format << "' tag '" << entry.tag << "' level '" << entry.accessLevel << "' keys '"
          << entry.accessKeys << "' description '" << entry.description << "'";
    }
  }
  // Most formats are followed piece by piece: the comparison is not of the rules with
  // themselves.
  EXPECT_GT(piecewise, 2000);
}

// The formats whose widths or tokens depend on a value are made by the rules for every
// line; the usual ones piece by piece.
TEST(CompiledFormat, LeavesToTheRulesOnlyWhatPiecesCannotFollow) {
  ConverterOptions options;
  for (const char* format : {"[lightmagenta]%N:10 [gray]... [cyan]%D", "%N:15:R %D:40", "%N %D %A/%K", "%D only",
                             "%N: %D", "%N%D"}) {
    EXPECT_FALSE(CompiledFormat(format, options).ByRules()) << format;
  }
  for (const char* format : {"%D%N:5", "%D:%N", "%N %D %K%A", "%%N %D", "%N %%D"}) {
    EXPECT_TRUE(CompiledFormat(format, options).ByRules()) << format;
  }
}

}  // namespace
}  // namespace quillon
