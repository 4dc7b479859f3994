// Single keys from a POSIX terminal: non-canonical mode without echo for one key, the
// mode put back after it, and the terminal's escape sequences turned into PC scan codes.
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "support/host.h"
#include "support/key_decoder.h"

namespace cw::host {
namespace {

termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_changed = 0;  // the mode is ours and must be put back
volatile sig_atomic_t g_fd = -1;
int g_pushback = -1;  // a byte read after a lone ESC that begins the next key

constexpr int kSequenceWaitMs = 50;  // a lone ESC key: nothing follows within this time
constexpr int kEnded = -2;
constexpr int kTimedOut = -1;

/// One byte: waits forever when `timeoutMs` < 0; kTimedOut or kEnded otherwise.
int ReadByte(int fd, int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n == 0) return kTimedOut;
    if (n < 0) return kEnded;
  }
  unsigned char b = 0;
  for (;;) {
    ssize_t k = read(fd, &b, 1);
    if (k == 1) return b;
    if (k < 0 && errno == EINTR) continue;
    return kEnded;
  }
}

TerminalKey Extended(std::uint8_t scan) {
  TerminalKey k;
  k.scan = scan;
  return k;
}

/// The rest of a sequence after ESC; `known` false when it is none we know (it is then
/// swallowed, as a PC keyboard has no such key).
TerminalKey ReadSequence(int fd, int first, bool* known) {
  *known = true;
  if (first == 'O') {
    int c = ReadByte(fd, kSequenceWaitMs);
    if (std::uint8_t s = ScanOfLetter(c)) return Extended(s);
    *known = false;
    return {};
  }
  // ESC [: parameters (digits and ";") up to a final byte in 0x40 .. 0x7E.
  int c = ReadByte(fd, kSequenceWaitMs);
  if (c == '[') {  // the Linux console's F1 .. F5: ESC [ [ A .. E
    int l = ReadByte(fd, kSequenceWaitMs);
    if (l >= 'A' && l <= 'E') return Extended(static_cast<std::uint8_t>(59 + (l - 'A')));
    *known = false;
    return {};
  }
  int number = -1;
  bool firstParam = true;
  for (int count = 0; count < 16 && c >= 0; ++count) {
    if (c >= '0' && c <= '9') {
      if (firstParam) number = (number < 0 ? 0 : number) * 10 + (c - '0');
      if (number > 1000) number = 1000;
    } else if (c == ';') {
      firstParam = false;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (c == '~') {
        if (std::uint8_t s = ScanOfNumber(number)) return Extended(s);
      } else if (std::uint8_t s = ScanOfLetter(c)) {
        return Extended(s);
      }
      break;
    }
    c = ReadByte(fd, kSequenceWaitMs);
  }
  *known = false;
  return {};
}

/// A key from the terminal in the mode already set.
TerminalKey ReadKeyRaw(int fd) {
  for (;;) {
    int b;
    if (g_pushback >= 0) {
      b = g_pushback;
      g_pushback = -1;
    } else {
      b = ReadByte(fd, -1);
    }
    TerminalKey k;
    if (b == kEnded) { k.ended = true; return k; }
    if (b != 27) {
      // The PC's Backspace key gives 8; Linux terminals send DEL (127) for it.
      k.ch = static_cast<char>(b == 127 ? 8 : b);
      return k;
    }
    int n = ReadByte(fd, kSequenceWaitMs);
    if (n == kTimedOut || n == kEnded) { k.ch = 27; return k; }
    if (n != '[' && n != 'O') {
      g_pushback = n;  // ESC then another key (Alt+key): two keys
      k.ch = 27;
      return k;
    }
    bool known = false;
    TerminalKey s = ReadSequence(fd, n, &known);
    if (known) return s;
  }
}

// Every signal whose default action ends the program and that a user, the shell or the
// system sends to a running one (kill, a timer, a CPU limit, a reader gone from a pipe).
// Each must leave the terminal as it found it, and the signal cleanup must run first.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE};
constexpr std::size_t kEndingSignalCount = std::size(kEndingSignals);
struct sigaction g_oldActions[kEndingSignalCount];

std::atomic<void (*)()> g_signalCleanup{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read inside a signal handler");
volatile sig_atomic_t g_cleanupDone = 0;

void OnSignal(int sig) {
  // The other ending signals are blocked while this runs (sa_mask), so the cleanup
  // cannot be interrupted by itself; the flag keeps it from running a second time when
  // another signal was already pending.
  if (!g_cleanupDone) {
    g_cleanupDone = 1;
    if (void (*cleanup)() = g_signalCleanup.load()) cleanup();
  }
  RestoreTerminalMode();  // tcsetattr is async-signal-safe
  for (std::size_t i = 0; i < kEndingSignalCount; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &g_oldActions[i], nullptr);
  // Delivered again once this handler returns, now with the earlier disposition.
  raise(sig);
}

void OnStop(int);

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl-Z while a key is awaited: the shell gets its terminal back as it was, and the
// key's mode is set again when the program is continued (or at once when the stop is
// not carried out, as for an orphaned process group).
void OnStop(int) {
  int saved = errno;
  bool wasChanged = g_changed != 0;
  if (wasChanged) tcsetattr(g_fd, TCSANOW, &g_saved);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // the process stops here until it is continued
  sigprocmask(SIG_BLOCK, &set, nullptr);
  InstallStopHandler();
  if (wasChanged && g_changed) tcsetattr(g_fd, TCSANOW, &g_raw);
  errno = saved;
}

}  // namespace

TerminalKey ReadTerminalKey(int fd, void (*ready)()) {
  TerminalKey k = ReadTerminalKeyKeepingMode(fd, ready);
  RestoreTerminalMode();
  return k;
}

TerminalKey ReadTerminalKeyKeepingMode(int fd, void (*ready)()) {
  termios saved{};
  if (g_changed || g_pushback >= 0 || tcgetattr(fd, &saved) != 0) {
    if (ready) ready();
    return ReadKeyRaw(fd);
  }
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  // Enter gives CR as on the PC keyboard, not the LF the terminal driver makes of it.
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved = saved;
  g_raw = raw;
  g_fd = fd;
  g_changed = 1;
  tcsetattr(fd, TCSANOW, &raw);
  // The prompt goes out only now: a key typed as soon as it shows is read in key mode,
  // never echoed and held for a line end by the terminal driver.
  if (ready) ready();
  return ReadKeyRaw(fd);
}

void RestoreTerminalMode() {
  if (!g_changed) return;
  tcsetattr(g_fd, TCSANOW, &g_saved);
  g_changed = 0;
}

void InstallTerminalSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    sigaction(kEndingSignals[i], &sa, &g_oldActions[i]);
    // Only a signal that would end the program is taken over. One the parent chose to
    // ignore stays ignored, and one that code in this process already handles (a test
    // harness's timer, a fuzzer's Ctrl-C) stays with that handler: it may well go on,
    // and a cleanup run then would have removed the staged files of a run that goes on.
    const struct sigaction& old = g_oldActions[i];
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) sigaction(kEndingSignals[i], &old, nullptr);
  }
  struct sigaction old {};
  sigaction(SIGTSTP, nullptr, &old);
  if (old.sa_handler == SIG_DFL) InstallStopHandler();  // an ignored stop stays ignored
}

void SetSignalCleanup(void (*cleanup)()) {
  g_signalCleanup.store(cleanup);
  InstallTerminalSignalHandlers();
}

bool LocaleUsesUtf8() {
  // Only the character set is asked for; the programs themselves keep the "C" locale,
  // so that nothing else (case folding, number formats) follows the user's locale.
  const char* set = std::setlocale(LC_CTYPE, "");
  bool utf8 = set && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

int TerminalColumns(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace cw::host
