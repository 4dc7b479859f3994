#include "generator/console_text.h"

namespace cw::cordwain {

std::string ShownOnConsole(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      shown += '^';
      shown += b == 127 ? '?' : static_cast<char>(b + 64);
    } else {
      shown += c;
    }
  }
  return shown;
}

void PutLine(TextFile& file, std::string_view line) {
  if (&file == &ConsoleOut()) {
    file.WriteLine(ShownOnConsole(line), Io::kUnchecked);
  } else {
    file.WriteLine(line, Io::kUnchecked);
  }
}

}  // namespace cw::cordwain
