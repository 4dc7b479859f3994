// A program that starts as both real programs start, with one allocation made to fail:
// CW_FAIL_ALLOCATION=N makes the Nth operator new after main begins find no memory
// (once; the allocations after it succeed again). The support tests run it for every N
// of the start-up and look at the report and the exit code of each run.
#include <cstdlib>
#include <new>

#include "support/runtime.h"
#include "support/settings.h"
#include "support/text_file.h"

namespace {

long g_failAt = 0;  // 0: no allocation fails

}  // namespace

// The replaceable global allocation functions; the array and nothrow forms of the
// library call these.
void* operator new(std::size_t n) {
  bool fail = g_failAt > 0 && --g_failAt == 0;
  for (;;) {
    void* p = fail ? nullptr : std::malloc(n == 0 ? 1 : n);
    if (p) return p;
    fail = false;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  const char* n = std::getenv("CW_FAIL_ALLOCATION");
  g_failAt = n ? std::atol(n) : 0;
  bool generator = argc > 1 && std::string_view(argv[1]) == "generator";
  cw::StartSupport(generator ? cw::ProgramKind::kGenerator : cw::ProgramKind::kConverter, argc, argv);
  cw::BindConsole();
  cw::InstallExitAction([] { cw::ConsoleOut().Write("[exit action]"); });
  cw::ConsoleOut().Write("started|");
  cw::ExitProgram(0);
}
