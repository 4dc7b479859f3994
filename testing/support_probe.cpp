// A tiny program for the support library's tests: each scenario ends the way a real
// program would (a run-time error, an exit with its actions), so the tests can look at
// the exact bytes on standard output and at the exit code of a real process.
#include <cstring>
#include <string>

#include "support/runtime.h"
#include "support/settings.h"
#include "support/text_file.h"

using namespace cw;

int main(int argc, char** argv) {
  StartSupport(ProgramKind::kConverter, argc, argv);
  BindConsole();
  std::string scenario = argc > 1 ? argv[1] : "";
  std::string arg = argc > 2 ? argv[2] : "";
  if (scenario == "report") {
    ConsoleOut().Write("before|");  // buffered text must come out before the report
    RunError(std::stoi(arg));
  }
  if (scenario == "pending-close") {
    // A failed unchecked creation, writes that do nothing, then a checked close.
    TextFile f(arg);
    f.Create(Io::kUnchecked);
    f.WriteLine("lost", Io::kUnchecked);
    f.WriteLine("lost", Io::kUnchecked);
    // Console writes do nothing either while the code is pending.
    ConsoleOut().Write("not shown", Io::kUnchecked);
    f.Close();
    ConsoleOut().Write("not reached");
  }
  if (scenario == "exit-actions") {
    InstallExitAction([] { ConsoleOut().Write("A"); });
    InstallExitAction([] { ConsoleOut().Write("B"); });
    InstallExitAction([] { ConsoleOut().Write("C"); });
    if (arg == "error") RunError(5);
    ExitProgram(0);
  }
  if (scenario == "read-console") {
    // Reads lines until standard input ends; the end stops the program.
    for (;;) {
      ShortString line = ConsoleIn().ReadLine(Io::kUnchecked);
      ConsoleOut().WriteLine("[" + line + "]", Io::kUnchecked);
    }
  }
  if (scenario == "unflushed-output") {
    // A file written so far must keep its lines when a run-time error ends the run.
    TextFile f(arg);
    f.Create();
    f.WriteLine("kept");
    RunError(2);
  }
  if (scenario == "heap") {
    // Exhausted memory anywhere is run-time error 203.
    for (;;) {
      auto* p = new char[std::size_t(1) << 40];
      std::memset(p, 1, 1);
    }
  }
  ExitProgram(0);
}
