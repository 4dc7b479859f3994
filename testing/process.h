// Running the real programs from tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cwtest {

struct RunOptions {
  std::vector<std::string> args;             // after the program name
  std::string input;                         // bytes for standard input
  bool closedInput = false;                  // standard input is /dev/null
  std::map<std::string, std::string> env;    // added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;         // removed from the environment
  std::string cwd;                           // working directory ("" = the test's)
  std::string argv0;                         // program name as started ("" = the path)
  int timeoutSeconds = 60;
  int ptyRows = 25;                          // the pseudo-terminal's size (RunOnPty)
  int ptyColumns = 80;
};

struct RunResult {
  int exitCode = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;
  std::string output;     // everything written to standard output
  std::string errors;     // everything written to standard error
};

/// Runs `program` with standard input from `opts.input`, TZ=UTC and a fixed
/// SOURCE_DATE_EPOCH unless `opts.env` says otherwise; kills it after the timeout.
RunResult RunProgram(const std::string& program, const RunOptions& opts);

/// One piece of what the user types on the terminal. The runner first waits until the
/// program's output since the previous piece holds `waitFor` (when given; as a person
/// waits for the prompt), then `delayMs` more, then types `bytes` (or, when `signal` is
/// not 0, sends that signal to the program instead, as `kill` from another shell would).
struct Keystrokes {
  std::string bytes;
  int delayMs = 150;
  std::string waitFor;
  int signal = 0;
};

struct PtyResult {
  RunResult run;
  bool echoRestored = false;      // ECHO set again on the terminal after the program ended
  bool canonicalRestored = false; // ICANON set again on the terminal after the program ended
};

/// Runs `program` on a fresh pseudo-terminal (forkpty), typing `keys` in turn.
PtyResult RunOnPty(const std::string& program, const RunOptions& opts, const std::vector<Keystrokes>& keys);

/// The fixed clock of the tests: 5 March 1997 14:07:00 UTC.
inline constexpr const char* kFixedEpoch = "857570820";

}  // namespace cwtest
