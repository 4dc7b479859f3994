#include "support/settings.h"

#include <new>
#include <vector>

#include "support/dates.h"
#include "support/host.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace cw {
namespace {

// The settings store: configuration lines and their readers. No configuration file is
// read, so both lists stay empty for the whole run; they exist because the original
// start-up made them and reported the one failure it could have.
struct SettingsStore {
  std::vector<std::string> lines;
  std::vector<void*> readers;
};

SettingsStore* g_store = nullptr;

}  // namespace

void StartSupport(ProgramKind kind, int argc, char** argv) {
  host::OpenMissingStandardDescriptors();
  host::IgnoreFileSizeSignal();
  // Exhausted memory is run-time error 203 wherever it happens, from the copy of the
  // command line on.
  InstallHeapErrorHandler();
  SetCommandLine(argc, argv);

  // The one exception: a settings store that cannot be made has its own message.
  std::new_handler heapError = std::set_new_handler(nullptr);
  try {
    g_store = new SettingsStore;
    g_store->lines.reserve(4);
    g_store->readers.reserve(4);
  } catch (const std::bad_alloc&) {
    static const char kMessage[] = "Unable to initialize INI file.\r\n";
    host::WriteBytes(1, kMessage, sizeof kMessage - 1);
    std::set_new_handler(heapError);
    ExitProgram(kExitNoSettings);
  }
  std::set_new_handler(heapError);
  InstallExitAction([] {
    delete g_store;
    g_store = nullptr;
  });

  InstallExitAction([] { SetFileHandleLimit(10); });

  if (kind == ProgramKind::kGenerator) FetchCountryRecord();
}

}  // namespace cw
