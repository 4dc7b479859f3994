/*
 * Runs a program as a child process and collects its output and its exit code or ending signal,
 * over pipes or on a pseudo-terminal. Both ways prepare the arguments and environment before
 * forking, hand the child to the same exec step, gather output under a time limit, and decode the
 * wait status last. Over pipes, standard output and standard error stay apart; on the terminal
 * they arrive as one stream.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cwtest {
namespace {

using Clock = std::chrono::steady_clock;

// Later steps win: the inherited variables, then the fixed zone and epoch, then opts.env, then
// opts.unsetEnv. A name in both option lists is therefore absent from the result.
std::vector<std::string> BuildEnvironment(const RunOptions& opts) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Drive mappings of the developer's shell must not leak into a test.
  for (auto it = env.begin(); it != env.end();) {
    if (it->first.rfind("DOS_DRIVE_", 0) == 0 || it->first == "TEMP") it = env.erase(it);
    else ++it;
  }
  env["TZ"] = "UTC";
  env["SOURCE_DATE_EPOCH"] = kFixedEpoch;
  for (const auto& [k, v] : opts.env) env[k] = v;
  for (const auto& k : opts.unsetEnv) env.erase(k);
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Holds the strings and the null-terminated pointer arrays execve needs. The pointers are taken
// only after each store is complete, because a later push_back could move the strings and leave
// them dangling.
struct Exec {
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
  Exec(const std::string& program, const RunOptions& opts) {
    argStore.push_back(opts.argv0.empty() ? program : opts.argv0);
    for (const auto& a : opts.args) argStore.push_back(a);
    envStore = BuildEnvironment(opts);
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  [[noreturn]] void Run(const std::string& program, const RunOptions& opts) {
    // _exit skips the exit handlers and stdio buffers copied from the test process. The caller
    // sees 126 for a failed chdir and 127 for a failed execve as ordinary exit codes.
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
    // The runner ignores SIGPIPE for itself; the program starts as a shell starts it.
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
};

void FinishStatus(int status, RunResult& r) {
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

}  // namespace

RunResult RunProgram(const std::string& program, const RunOptions& opts) {
  Exec exec(program, opts);
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (opts.closedInput) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept its copy of in[1], its own standard input would never reach the end.
    close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(err[0]); close(err[1]);
    exec.Run(program, opts);
  }
  close(in[0]);
  // With the parent's write ends closed, read returns 0 once the last holder in the child's side
  // has closed its own.
  close(out[1]);
  close(err[1]);
  // Writing to a program that has stopped reading then fails with EPIPE instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  RunResult r;
  std::size_t written = 0;
  int inFd = in[1];
  // Non-blocking, so a full input pipe cannot hold up the loop while the child waits for its
  // output to be read.
  if (opts.closedInput || opts.input.empty()) { close(inFd); inFd = -1; }
  else fcntl(inFd, F_SETFL, O_NONBLOCK);
  auto deadline = Clock::now() + std::chrono::seconds(opts.timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    if (Clock::now() > deadline) { r.timedOut = true; kill(pid, SIGKILL); break; }
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {out[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {err[0], POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    // The 100 ms limit brings the loop back to the deadline check even when the program is silent.
    if (poll(fds, static_cast<nfds_t>(n), 100) < 0 && errno != EINTR) break;
    char buf[65536];
    if (outIdx >= 0 && fds[outIdx].revents) {
      ssize_t k = read(out[0], buf, sizeof buf);
      if (k > 0) r.output.append(buf, static_cast<std::size_t>(k)); else outOpen = false;
    }
    if (errIdx >= 0 && fds[errIdx].revents) {
      ssize_t k = read(err[0], buf, sizeof buf);
      if (k > 0) r.errors.append(buf, static_cast<std::size_t>(k)); else errOpen = false;
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t k = write(inFd, opts.input.data() + written, opts.input.size() - written);
      if (k > 0) written += static_cast<std::size_t>(k);
      // An error such as EPIPE counts the rest of the input as sent, so the descriptor is closed
      // and polled no more.
      if (k < 0 && errno != EAGAIN) written = opts.input.size();
      if (written >= opts.input.size()) { close(inFd); inFd = -1; }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  FinishStatus(status, r);
  return r;
}

PtyResult RunOnPty(const std::string& program, const RunOptions& opts, const std::vector<Keystrokes>& keys) {
  Exec exec(program, opts);
  int master = -1;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(opts.ptyRows);
  ws.ws_col = static_cast<unsigned short>(opts.ptyColumns);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) exec.Run(program, opts);
  PtyResult result;
  // Collects output for the whole of ms, returning false early when the read ends or fails, as it
  // does on Linux once the terminal's other side is closed.
  auto drain = [&](int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t k = read(master, buf, sizeof buf);
        if (k > 0) result.run.output.append(buf, static_cast<std::size_t>(k));
        else return false;
      }
    }
    return true;
  };
  // Moved forward just before each piece is sent. If the same prompt appears twice, the second
  // wait matches only text that came after the first answer.
  std::size_t seen = 0;  // output before this point belongs to earlier pieces
  bool open = true;
  for (const auto& k : keys) {
    if (!k.waitFor.empty()) {
      auto limit = Clock::now() + std::chrono::seconds(opts.timeoutSeconds);
      // When the time runs out the wait just ends, and the piece is still sent.
      while (open && result.run.output.find(k.waitFor, seen) == std::string::npos && Clock::now() < limit)
        open = drain(20);
    }
    if (open) open = drain(k.delayMs);
    if (!open) break;
    seen = result.run.output.size();
    if (k.signal != 0) kill(pid, k.signal);
    else if (write(master, k.bytes.data(), k.bytes.size()) < 0) break;
  }
  auto deadline = Clock::now() + std::chrono::seconds(opts.timeoutSeconds);
  int status = 0;
  bool done = false;
  while (!done) {
    if (!drain(50)) {
      // The slave side closed: the program is gone or going.
    }
    // WNOHANG lets draining go on between checks, since a program blocked on a full terminal
    // buffer could not exit.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) { done = true; break; }
    if (Clock::now() > deadline) {
      result.run.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      done = true;
    }
  }
  drain(50);
  // Read after the program has ended, so the flags show the terminal modes it left behind.
  termios t{};
  if (tcgetattr(master, &t) == 0) {
    result.echoRestored = (t.c_lflag & ECHO) != 0;
    result.canonicalRestored = (t.c_lflag & ICANON) != 0;
  }
  close(master);
  FinishStatus(status, result.run);
  return result;
}

}  // namespace cwtest
