// Keys and cursor sequences in real processes: on a pseudo-terminal (forkpty) and with
// standard input from a pipe. The processes are this test binary started again with
// the probe below as its only test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/host.h"
#include "support/runtime.h"
#include "support/terminal.h"
#include "support/text_file.h"
#include "testing/process.h"

namespace cw {
namespace {

constexpr const char* kStart = "<probe>";
// The CR LF a program ends its console with on a terminal when its text stopped short
// of a line end, as the terminal shows it (its LF becomes CR LF).
const std::string kEndedLine = "\r\r\n";

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

cwtest::RunOptions ProbeOptions(const std::string& scenario) {
  cwtest::RunOptions o;
  o.args = {"--gtest_filter=TerminalProbe.DISABLED_Run", "--gtest_also_run_disabled_tests"};
  o.env["CW_TERMINAL_PROBE"] = scenario;
  o.timeoutSeconds = 20;
  return o;
}

/// What the probe wrote after its start mark ("" when the mark is missing).
std::string AfterStart(const std::string& output) {
  auto p = output.find(kStart);
  return p == std::string::npos ? "" : output.substr(p + std::string(kStart).size());
}

// The probe: runs only when started by the tests below.
TEST(TerminalProbe, DISABLED_Run) {
  const char* s = std::getenv("CW_TERMINAL_PROBE");
  if (!s) GTEST_SKIP();
  std::string scenario = s;
  BindConsole();
  // Left buffered on purpose: the first key read shows it once the key mode is set, so
  // the tests type only when the program is ready for the key.
  ConsoleOut().Write(kStart);
  if (scenario.rfind("keys:", 0) == 0) {
    int n = std::atoi(scenario.c_str() + 5);
    for (int i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(ReadKey());
      ConsoleOut().Write("[" + std::to_string(c) + "]");
    }
    ExitProgram(0);
  }
  if (scenario == "key-with-cleanup") {
    // A signal cleanup as the generator's staged outputs install one: async-signal-safe.
    // A core dump (QUIT, XCPU) would only leave a file behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    host::SetSignalCleanup([] {
      static const char kMark[] = "[cleanup]";
      (void)!write(1, kMark, sizeof kMark - 1);
    });
    ConsoleOut().Write("[" + std::to_string(static_cast<unsigned char>(ReadKey())) + "]");
    ExitProgram(0);
  }
  if (scenario == "key-then-error") {
    ConsoleOut().Write("[" + std::to_string(static_cast<unsigned char>(ReadKey())) + "]");
    RunError(5);
  }
  if (scenario == "cursor") {
    SetUpConsoleTerminal();  // nothing changes when the output is no terminal
    SaveCursor();
    RestoreCursor();
    ClearScreen();
    ClearToEndOfLine();
    ConsoleOut().Write("|");
    MoveCursor(0, 0);
    ConsoleOut().Write("|");
    MoveCursor(14, 0);
    MoveCursor(-3, 2);
    MoveCursor(120, 0);
    MoveCursor(static_cast<std::int8_t>(200), 0);
    ShowProgressLine("Area 1, " + std::string(90, 'x'));
    ShowProgressLine("Area 2");
    ExitProgram(0);
  }
  if (scenario == "abandon-raw") {
    // Leaves the terminal changed, to show that the runner would notice.
    termios t{};
    tcgetattr(0, &t);
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(0, TCSANOW, &t);
    _exit(0);
  }
  ExitProgram(99);
}

TEST(TerminalKeyTest, ArrowAndLetterOnAPseudoTerminal) {
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("keys:7"),
                            {{"\x1b[A", 50, kStart}, {"y", 50, "[72]"}, {"\x1bOP", 50, "[121]"}, {"\x1b[6~", 50, "[59]"}});
  ASSERT_FALSE(r.run.timedOut) << r.run.output;
  EXPECT_EQ(r.run.exitCode, 0);
  // Up is 0 then 72, at once; F1 0 59; PgDn 0 81. Nothing typed comes back as echo.
  EXPECT_EQ(AfterStart(r.run.output), "[0][72][121][0][59][0][81]" + kEndedLine);
  EXPECT_TRUE(r.echoRestored);
  EXPECT_TRUE(r.canonicalRestored);
}

TEST(TerminalKeyTest, LoneEscapeEnterAndBackspace) {
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("keys:4"),
                            {{"\x1b", 50, kStart}, {"\r", 50, "[27]"}, {"\x7f", 50, "[13]"}, {"\xe0", 50, "[8]"}});
  ASSERT_FALSE(r.run.timedOut) << r.run.output;
  // Enter gives CR as on the PC, Backspace 8; 224 comes through unchanged.
  EXPECT_EQ(AfterStart(r.run.output), "[27][13][8][224]" + kEndedLine);
  EXPECT_TRUE(r.echoRestored);
}

TEST(TerminalKeyTest, ModeIsBackAfterARunTimeError) {
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("key-then-error"), {{"n", 50, kStart}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 5);
  EXPECT_EQ(AfterStart(r.run.output).substr(0, 5), "[110]");
  EXPECT_NE(r.run.output.find("Runtime error     5 at "), std::string::npos);
  // The report has no line end of its own; on a terminal one follows it.
  EXPECT_TRUE(r.run.output.ends_with("." + kEndedLine)) << r.run.output;
  EXPECT_TRUE(r.echoRestored);
  EXPECT_TRUE(r.canonicalRestored);
}

TEST(TerminalKeyTest, ModeIsBackAfterCtrlC) {
  // Ctrl-C while a key is awaited: the mode changed for the key must be put back.
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("keys:1"), {{"\x03", 50, kStart}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.signal, SIGINT);
  EXPECT_TRUE(r.echoRestored);
  EXPECT_TRUE(r.canonicalRestored);
}

// Regression: only INT, TERM, HUP and QUIT put the mode back; a USR1, ALRM, XCPU or
// PIPE while a key was awaited left the shell without echo and line mode.
TEST(TerminalKeyTest, EverySignalThatEndsTheProgramRunsTheCleanupAndRestoresTheMode) {
  const int signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE};
  for (int sig : signals) {
    cwtest::Keystrokes kill;
    kill.waitFor = kStart;
    kill.delayMs = 50;
    kill.signal = sig;
    auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("key-with-cleanup"), {kill});
    ASSERT_FALSE(r.run.timedOut) << strsignal(sig);
    EXPECT_EQ(r.run.signal, sig) << strsignal(sig);
    EXPECT_EQ(AfterStart(r.run.output), "[cleanup]") << strsignal(sig);
    EXPECT_TRUE(r.echoRestored) << strsignal(sig);
    EXPECT_TRUE(r.canonicalRestored) << strsignal(sig);
  }
}

// Regression: a signal that code in the process already handled (libFuzzer's timer
// raises SIGALRM every few seconds) ran the cleanup too, and removed the staged files of
// a run that went on; the commit then found its temporary files gone.
TEST(TerminalKeyTest, SignalHandledInTheProcessAlreadyKeepsItsHandlerAndNoCleanupRuns) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static volatile sig_atomic_t handled = 0;
    static volatile sig_atomic_t cleaned = 0;
    struct sigaction own {};
    own.sa_handler = [](int) { handled = handled + 1; };
    sigemptyset(&own.sa_mask);
    sigaction(SIGALRM, &own, nullptr);
    host::SetSignalCleanup([] { cleaned = 1; });
    raise(SIGALRM);
    raise(SIGALRM);
    _exit(handled == 2 && cleaned == 0 ? 0 : 10 + handled + 4 * cleaned);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + times handled + 4 if the cleanup ran";
}

TEST(TerminalKeyTest, SignalCleanupIsNotRunAtAnOrdinaryEnd) {
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("key-with-cleanup"), {{"y", 50, kStart}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0);
  EXPECT_EQ(AfterStart(r.run.output), "[121]" + kEndedLine);
  EXPECT_TRUE(r.echoRestored);
}

TEST(TerminalKeyTest, CtrlZWhileAKeyIsAwaitedKeepsTheKeyMode) {
  // The probe's process group has no shell, so the stop is not carried out; the key's
  // mode must still be in force afterwards, else 'y' would wait for a line end.
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("keys:1"), {{"\x1a", 50, kStart}, {"y", 300}});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_EQ(r.run.exitCode, 0);
  EXPECT_EQ(AfterStart(r.run.output), "[121]" + kEndedLine);
  EXPECT_TRUE(r.echoRestored);
}

TEST(TerminalKeyTest, RunnerNoticesAModeLeftChanged) {
  auto r = cwtest::RunOnPty(SelfPath(), ProbeOptions("abandon-raw"), {});
  ASSERT_FALSE(r.run.timedOut);
  EXPECT_FALSE(r.echoRestored);
  EXPECT_FALSE(r.canonicalRestored);
}

TEST(TerminalKeyTest, PipedInputGivesOneKeyPerLine) {
  auto o = ProbeOptions("keys:5");
  // 'y' of "yes", Enter for the empty line, 'n', and a 0 byte with its scan code.
  o.input = std::string("yes\n\nno\r\n\0H\n", 12);
  auto r = cwtest::RunProgram(SelfPath(), o);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(AfterStart(r.output), "[121][13][110][0][72]");
}

TEST(TerminalKeyTest, EndOfPipedInputStopsTheProgram) {
  auto o = ProbeOptions("keys:3");
  o.input = "y\n";
  auto r = cwtest::RunProgram(SelfPath(), o);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, kExitInputEnded);
  EXPECT_EQ(AfterStart(r.output), "[121]\r\nStandard input ended while an answer was awaited; stopping.\r\n");
  o.closedInput = true;
  r = cwtest::RunProgram(SelfPath(), o);
  EXPECT_EQ(r.exitCode, kExitInputEnded);
}

// To a pipe the bytes are the DOS console's: a clear without a home, a move of three
// digits cut before its letter, a progress line however long.
TEST(CursorTest, SequencesGoToStandardOutputAsBytes) {
  auto r = cwtest::RunProgram(SelfPath(), ProbeOptions("cursor"));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(AfterStart(r.output), "\x1b[s\x1b[u\x1b[2J\x1b[K||\x1b[14C\x1b[3D\x1b[2A\x1b[120\x1b[56D\rArea 1, " +
                                      std::string(90, 'x') + "\x1b[K\rArea 2\x1b[K");
}

// On a terminal the clear homes the cursor, a move keeps its letter whatever its count
// (a cut one took the next character written for its letter), and a progress line is
// cut to one column less than the terminal's width, so it never wraps.
TEST(CursorTest, OnATerminalTheSequencesDoWhatTheDosConsoleDid) {
  for (int columns : {80, 132}) {
    cwtest::RunOptions o = ProbeOptions("cursor");
    o.ptyColumns = columns;
    auto r = cwtest::RunOnPty(SelfPath(), o, {});
    ASSERT_FALSE(r.run.timedOut);
    EXPECT_EQ(r.run.exitCode, 0);
    std::string progress = ("Area 1, " + std::string(90, 'x')).substr(0, static_cast<std::size_t>(columns - 1));
    EXPECT_EQ(AfterStart(r.run.output), "\x1b[s\x1b[u\x1b[2J\x1b[H\x1b[K||\x1b[14C\x1b[3D\x1b[2A\x1b[120C\x1b[56D\r" +
                                            progress + "\x1b[K\rArea 2\x1b[K" + kEndedLine)
        << columns;
  }
}

}  // namespace
}  // namespace cw
