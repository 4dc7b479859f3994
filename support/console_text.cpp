#include "support/console_text.h"

#include "support/host.h"
#include "support/runtime.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw {
namespace {

bool IsC1(char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F; }

}  // namespace

std::string ShownText(std::string_view text, bool c1AsQuestion, bool utf8C1AsQuestion) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 32 || b == 127) {
      shown += '^';
      shown += b == 127 ? '?' : static_cast<char>(b + 64);
    } else if (c1AsQuestion && IsC1(text[i])) {
      shown += '?';
    } else if (utf8C1AsQuestion && b == 0xC2 && i + 1 < text.size() && IsC1(text[i + 1])) {
      shown += '?';
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string ShownOnConsole(std::string_view text) {
  // Asked once: the console and the locale stay what they were at the start.
  enum Console { kNoTerminal, kEightBit, kUtf8 };
  static const Console console = [] {
    int fd = ConsoleOut().IsOpen() ? ConsoleOut().Descriptor() : 1;
    if (!host::IsTerminal(fd)) return kNoTerminal;
    return host::LocaleUsesUtf8() ? kUtf8 : kEightBit;
  }();
  return ShownText(text, console == kEightBit, console == kUtf8 && !ConsoleShowsCodePage437());
}

namespace {

// A failure line of the end of a run, in the layer below this one, is shown through this.
[[maybe_unused]] const bool g_failureLinesShown = [] {
  EndOfRun().shownOnConsole = &ShownOnConsole;
  return true;
}();

}  // namespace

}  // namespace cw
