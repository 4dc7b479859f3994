#include "support/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/host.h"
#include "testing/process.h"
#include "testing/temp_tree.h"

namespace cw {
namespace {

using cwtest::RunOptions;
using cwtest::RunProgram;
using cwtest::TempTree;

std::vector<std::string> ReadAllLines(const std::string& path, std::size_t max, LineEnds ends) {
  TextFile f(path);
  f.OpenRead();
  std::vector<std::string> lines;
  std::string line;
  while (!f.AtEnd()) {
    f.ReadLine(line, max, ends);
    lines.push_back(line);
  }
  f.Close();
  return lines;
}

TEST(TextFileTest, LineEndsCrCrLfAndLoneLf) {
  TempTree t;
  t.Write("a.txt", "one\r\ntwo\rthree\nfour\n\r\nlast");
  EXPECT_EQ(ReadAllLines(t.Path("a.txt"), 255, LineEnds::kText),
            (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
}

TEST(TextFileTest, CtrlZEndsTheFileAndNulEndsListLines) {
  TempTree t;
  t.Write("z.txt", std::string("a\r\nb\x1a" "c\r\nd", 10));
  EXPECT_EQ(ReadAllLines(t.Path("z.txt"), 255, LineEnds::kText), (std::vector<std::string>{"a", "b"}));
  t.Write("n.txt", std::string("x\0y\r\nz", 6));
  EXPECT_EQ(ReadAllLines(t.Path("n.txt"), 255, LineEnds::kTextAndNul), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(ReadAllLines(t.Path("n.txt"), 255, LineEnds::kText), (std::vector<std::string>{std::string("x\0y", 3), "z"}));
}

TEST(TextFileTest, LongLineIsCutAndTheRestSkipped) {
  TempTree t;
  t.Write("long.txt", std::string(100000, 'q') + "\r\nnext\r\n");
  auto lines = ReadAllLines(t.Path("long.txt"), 255, LineEnds::kText);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'q'));
  EXPECT_EQ(lines[1], "next");
}

TEST(TextFileTest, ReadingPastTheEndGivesEmptyLines) {
  TempTree t;
  t.Write("one.txt", "only\r\n");
  TextFile f(t.Path("one.txt"));
  f.OpenRead();
  EXPECT_EQ(f.ReadLine(), "only");
  EXPECT_TRUE(f.AtEnd());
  EXPECT_EQ(f.ReadLine(), "");
  EXPECT_EQ(f.ReadChar(), '\x1a');
  f.OpenRead();  // reopening starts again at the top
  EXPECT_EQ(f.ReadLine(), "only");
  f.Close();
}

TEST(TextFileTest, WritesEndLinesWithCrLf) {
  TempTree t;
  TextFile f(t.Path("out.txt"));
  f.Create();
  f.WriteLine("a");
  f.Write("b");
  f.WriteLine("");
  f.Close();
  EXPECT_EQ(t.Read("out.txt"), "a\r\nb\r\n");
}

TEST(PendingCodeTest, FailedCreateLeavesCodeAndLaterWritesDoNothing) {
  TempTree t;
  IoResult();
  TextFile f(t.Path("missing/dir/out.txt"));
  f.Create(Io::kUnchecked);
  EXPECT_EQ(PendingIoCode(), 3);
  f.WriteLine("x", Io::kUnchecked);
  EXPECT_EQ(PendingIoCode(), 3);
  // While a code is pending an end test answers "at end", and reads give nothing.
  t.Write("in.txt", "data\r\n");
  TextFile in(t.Path("in.txt"));
  in.OpenRead(Io::kUnchecked);  // opening still runs
  EXPECT_TRUE(in.AtEnd(Io::kUnchecked));
  EXPECT_EQ(in.ReadLine(Io::kUnchecked), "");
  EXPECT_EQ(IoResult(), 3);
  EXPECT_EQ(IoResult(), 0);  // the query cleared it
  EXPECT_EQ(in.ReadLine(Io::kUnchecked), "data");
  in.Close();
  // A write to a file whose creation failed is "not open for output".
  f.WriteLine("y", Io::kUnchecked);
  EXPECT_EQ(IoResult(), 105);
  TextFile unbound;
  unbound.OpenRead(Io::kUnchecked);
  EXPECT_EQ(IoResult(), 102);
  unbound.Bind(t.Path("in.txt"));
  unbound.Close(Io::kUnchecked);
  EXPECT_EQ(IoResult(), 103);
  unbound.Create(Io::kUnchecked);
  unbound.AtEnd(Io::kUnchecked);
  EXPECT_EQ(IoResult(), 104);
  unbound.Close();
}

TEST(PendingCodeTest, FailedWriteReportsDiskFull) {
  TempTree t;
  IoResult();
  TextFile f(t.Path("full.txt"));
  f.Create();
  f.WriteLine("line");
  host::FailNthCall(host::Call::kWrite, 1, ENOSPC);
  f.Close(Io::kUnchecked);
  host::ClearInjectedFailures();
  EXPECT_EQ(IoResult(), 101);
}

// The guard against losing an earlier failure. Each row: the code pending before, what
// the operation does (fail with 102 by opening an unbound file, or query and clear
// first), and the code pending after the guard, kept or dropping the new failure.
TEST(KeepPendingCodeTest, EarlierCodeComesBack) {
  using During = KeepPendingCode::During;
  struct Row {
    During during;
    int before;
    bool clearsFirst;
    bool fails;
    bool dropNew;
    int seen;   // Code() at the end of the operation
    int after;  // pending once the guard has ended
  } rows[] = {
      {During::kPending, 0, false, false, false, 0, 0},
      {During::kPending, 0, false, true, false, 102, 102},   // its own failure stands
      {During::kPending, 0, false, true, true, 0, 0},        // unless dropped
      {During::kPending, 5, false, false, false, 5, 5},
      {During::kPending, 5, false, true, false, 5, 5},       // the first failure stays anyway
      {During::kPending, 5, true, false, false, 0, 5},       // cleared by the operation: back again
      {During::kPending, 5, true, true, false, 102, 102},    // a failure of its own after clearing stands
      {During::kPending, 5, true, true, true, 0, 5},
      {During::kSetAside, 0, false, false, false, 0, 0},
      {During::kSetAside, 0, false, true, false, 102, 0},    // its failure is seen, then dropped
      {During::kSetAside, 5, false, false, false, 0, 5},
      {During::kSetAside, 5, false, true, false, 102, 5},
  };
  for (const Row& row : rows) {
    IoResult();
    SetPendingIoCode(row.before);
    int seen = -1;
    {
      KeepPendingCode keep(row.during);
      if (row.clearsFirst) IoResult();
      if (row.fails) {
        TextFile unbound;
        unbound.OpenRead(Io::kUnchecked);
      }
      if (row.dropNew) keep.DropNewFailure();
      seen = keep.Code();
    }
    EXPECT_EQ(seen, row.seen) << static_cast<int>(row.during) << " " << row.before << row.clearsFirst << row.fails;
    EXPECT_EQ(IoResult(), row.after) << static_cast<int>(row.during) << " " << row.before << row.clearsFirst
                                     << row.fails;
  }
}

TEST(ReadLineSzTest, Table) {
  TempTree t;
  struct {
    std::string content;
    std::uint16_t size;
    std::vector<std::pair<std::string, bool>> calls;
  } cases[] = {
      {"abcdefg\r\n", 5, {{"abcd", false}, {"efg", true}}},
      {"abcdefgh\r\n", 5, {{"abcd", false}, {"efgh", false}, {"", true}}},
      {"last", 10, {{"last", true}}},
      {"\r\nx", 10, {{"", true}, {"x", true}}},
      {"", 10, {{"\x1a", true}}},
      {"ab\rcd\r\n", 10, {{"abc", false}}},  // after a lone CR the next character takes its place
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "l" + std::to_string(n++) + ".txt";
    t.Write(name, c.content);
    TextFile f(t.Path(name));
    f.OpenRead();
    for (const auto& [text, result] : c.calls) {
      char buf[64];
      bool got = ReadLineSz(f, buf, c.size);
      EXPECT_EQ(std::string(buf), text) << "content " << c.content;
      EXPECT_EQ(got, result) << "content " << c.content << " line " << text;
    }
    f.Close();
  }
}

// The run-time error report, on a real process.
TEST(RuntimeErrorTest, ReportIs33BytesAfterBufferedTextAndExitCodeIsTheCode) {
  auto r = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"report", "203"}});
  EXPECT_EQ(r.exitCode, 203);
  // The buffered text, then the line that says what failed, then the report.
  const std::string kLine = "before|\r\nsupport_probe: out of memory\r\n";
  ASSERT_EQ(r.output.rfind(kLine, 0), 0u) << r.output;
  std::string report = r.output.substr(kLine.size());
  EXPECT_EQ(report.size(), 33u);
  EXPECT_EQ(report.substr(0, 22), "Runtime error   203 at");
  EXPECT_EQ(report.back(), '.');
  // The site is stable from run to run.
  EXPECT_EQ(RunProgram(SUPPORT_PROBE, RunOptions{.args = {"report", "203"}}).output, r.output);
}

TEST(RuntimeErrorTest, CheckedCloseStopsWithTheCodeOfTheFailedCreation) {
  TempTree t;
  auto r = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"pending-close", t.Path("nodir/x.txt")}});
  EXPECT_EQ(r.exitCode, 3);
  // The close is reported with the cause of the code: the creation that failed.
  const std::string kLine = "support_probe: cannot create " + t.Path("nodir/x.txt") + " (" + t.Path("nodir/x.txt") +
                            "): its parent " + t.Path("nodir") + " does not exist\r\n";
  EXPECT_EQ(r.output.substr(0, kLine.size()), kLine);
  EXPECT_EQ(r.output.substr(kLine.size(), 22), "Runtime error     3 at");
  EXPECT_EQ(r.output.size(), kLine.size() + 33u);
}

TEST(RuntimeErrorTest, ExitActionsRunNewestFirstOnEveryWayOut) {
  EXPECT_EQ(RunProgram(SUPPORT_PROBE, RunOptions{.args = {"exit-actions"}}).output, "CBA");
  auto r = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"exit-actions", "error"}});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.output.substr(0, 30), "support_probe: access denied\r\n");
  EXPECT_EQ(r.output.substr(30 + 33), "CBA");
}

TEST(RuntimeErrorTest, OutputWrittenBeforeAnErrorIsKept) {
  TempTree t;
  auto r = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"unflushed-output", t.Path("kept.txt")}});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(t.Read("kept.txt"), "kept\r\n");
}

TEST(RuntimeErrorTest, ExhaustedMemoryIs203) {
#ifdef CORDWAIN_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator reports a huge allocation itself";
#endif
  RunOptions o{.args = {"heap"}};
  auto r = RunProgram(SUPPORT_PROBE, o);
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.output.substr(0, 52), "support_probe: out of memory\r\nRuntime error   203 at");
}

TEST(RuntimeErrorTest, ConsoleTextThatCannotBeWrittenIsNoSuccess) {
  auto r = RunProgram("/bin/sh", RunOptions{.args = {"-c", std::string(SUPPORT_PROBE) + " exit-actions >/dev/full"}});
  EXPECT_EQ(r.exitCode, 101);
  // Closed standard descriptors: the program still runs to its end.
  auto closed = RunProgram("/bin/sh", RunOptions{.args = {"-c", std::string(SUPPORT_PROBE) + " exit-actions >&- 2>&-"}});
  EXPECT_EQ(closed.exitCode, 0);
}

TEST(ConsoleInputTest, EndOfInputStopsWithAClearMessage) {
  auto r = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"read-console"}, .input = "a\nb\r\nc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output.substr(0, 15), "[a]\r\n[b]\r\n[c]\r\n");
  EXPECT_NE(r.output.find("Standard input ended"), std::string::npos);
  auto closed = RunProgram(SUPPORT_PROBE, RunOptions{.args = {"read-console"}, .closedInput = true});
  EXPECT_EQ(closed.exitCode, 1);
}

}  // namespace
}  // namespace cw
