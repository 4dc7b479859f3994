#include "support/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "support/host.h"
#include "support/text_file.h"

namespace cw {

namespace {

// The end-of-program actions. Constant-initialised, so that making the list costs no
// allocation: when the very first InstallExitAction runs out of memory, the report of
// run-time error 203 runs the (empty) list rather than building it again from inside
// its own construction, which the C++ run-time answers with abort().
constinit std::vector<std::function<void()>> g_exitActions;

std::vector<std::function<void()>>& ExitActions() { return g_exitActions; }

// Formats the site without allocating: RunError is also the heap-overflow path.
void FormatSite(const Site& where, char out[10]) {
  const char* file = where.file_name();
  const char* base = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // FNV-1a over the file's own name, folded to 16 bits: stable across builds and
  // checkouts, unlike an address or the full path.
  std::uint32_t h = 2166136261u;
  for (const char* p = base; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  unsigned hi = (h >> 16 ^ h) & 0xFFFFu;
  unsigned lo = where.line() & 0xFFFFu;
  std::snprintf(out, 10, "%04X:%04X", hi, lo);
}

}  // namespace

std::string SiteText(const Site& where) {
  char site[10];
  FormatSite(where, site);
  return site;
}

void InstallExitAction(std::function<void()> action) { ExitActions().push_back(std::move(action)); }

void RunExitActions() {
  auto& actions = ExitActions();
  // Each action is taken off before it runs, so an action that fails and ends the
  // program again cannot run itself twice.
  while (!actions.empty()) {
    std::function<void()> action = std::move(actions.back());
    actions.pop_back();
    action();
  }
}

void ExitProgram(int code) {
  RunExitActions();
  // The console is buffered, so its last lines only go out now: a run whose messages
  // could not be written (a full disk behind a redirection) must not end as a success.
  int consoleCode = FlushConsoleAtEnd();
  FlushAllOpenFiles();
  host::EndConsoleLine();
  if (code == 0 && consoleCode != 0) code = consoleCode;
  std::_Exit(code);
}

void RunError(int code, const Site& where) {
  static bool reporting = false;
  if (reporting) std::_Exit(code);  // a failure while reporting: leave at once
  reporting = true;
  FlushAllOpenFiles();
  char site[10];
  FormatSite(where, site);
  char report[64];
  int n = std::snprintf(report, sizeof report, "Runtime error %5d at %s.", code, site);
  host::WriteBytes(1, report, static_cast<std::size_t>(n));
  RunExitActions();
  FlushAllOpenFiles();
  host::EndConsoleLine();
  std::_Exit(code);
}

void InstallHeapErrorHandler() {
  std::set_new_handler([] { RunError(kHeapOverflow); });
}

}  // namespace cw
