#include "support/console_text.h"

#include "support/host.h"
#include "support/text_file.h"

namespace cw {

std::string ShownText(std::string_view text, bool c1AsQuestion) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      shown += '^';
      shown += b == 127 ? '?' : static_cast<char>(b + 64);
    } else if (c1AsQuestion && b >= 0x80 && b <= 0x9F) {
      shown += '?';
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string ShownOnConsole(std::string_view text) {
  // Asked once: the console and the locale stay what they were at the start. A UTF-8
  // terminal shows the bytes through the code page 437 table (or as invalid UTF-8),
  // never as C1 controls.
  static const bool c1AsQuestion = [] {
    int fd = ConsoleOut().IsOpen() ? ConsoleOut().Descriptor() : 1;
    return host::IsTerminal(fd) && !host::LocaleUsesUtf8();
  }();
  return ShownText(text, c1AsQuestion);
}

}  // namespace cw
