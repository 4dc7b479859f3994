/*
 * Writes lines out, making control bytes visible only on the console.
 */
#include "generator/console_text.h"

namespace cw::cordwain {

void PutLine(TextFile& file, std::string_view line) {
  // Compared by address: only the ConsoleOut() object itself counts.
  if (&file == &ConsoleOut()) {
    file.WriteLine(ShownOnConsole(line), Io::kUnchecked);
  } else {
    file.WriteLine(line, Io::kUnchecked);
  }
}

}  // namespace cw::cordwain
