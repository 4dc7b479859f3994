// `ReadNumber`'s conversion over arbitrary texts, and `ReadNumber` itself answering from
// a file of arbitrary lines.
//
// Input: the text to convert; as answers, the lines of the input (a last line "7" is
// added, in front of any Ctrl-Z, so that the question is always answered).
//
// Properties: the conversion agrees with a plain reading of the rules (spaces, sign,
// decimal digits in 32-bit range or "$" and hexadecimal digits of 32 bits, nothing
// after); `ReadNumber` gives the low 16 bits of the first answer (cut at 20) that is a
// number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/prompts.h"
#include "support/text_file.h"
#include "testing/fuzz_support.h"

namespace {

std::optional<std::int32_t> Expected(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  std::string_view digits = text.substr(i);
  if (digits.empty()) return std::nullopt;
  const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;
  // Leading zeros do not count towards the range.
  std::size_t nonzero = digits.find_first_not_of('0');
  digits = nonzero == std::string_view::npos ? std::string_view("0") : digits.substr(nonzero);
  if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  std::int64_t value = std::stoll(std::string(digits), nullptr, hex ? 16 : 10);
  if (hex) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CWFUZZ_CHECK(cw::cordwain::ConvertNumber(text) == Expected(text), "conversion differs from the rules");

  // ReadNumber answering from the input's lines, as from a redirected console.
  cwfuzz::ResetProgramState();
  cwfuzz::QuietConsole();
  // A Ctrl-Z ends the answers: the added last one goes before it.
  std::string answers(text.substr(0, text.find('\x1A')));
  answers += "\r\n7\r\n";
  const std::string path = cwfuzz::AnswerFrom(answers);

  // The answer ReadNumber should take: the first line, cut at 20, that converts.
  std::optional<std::int32_t> wanted;
  {
    cw::TextFile reader(path);
    reader.OpenRead(cw::Io::kUnchecked);
    std::string line;
    while (!wanted && reader.ReadLine(line, 20, cw::LineEnds::kText, cw::Io::kUnchecked)) {
      wanted = cw::cordwain::ConvertNumber(line);
    }
    reader.Close(cw::Io::kUnchecked);
  }
  CWFUZZ_CHECK(wanted.has_value(), "the added last answer was not read");
  const std::uint16_t got = cw::cordwain::ReadNumber("How many header lines are there ?");
  CWFUZZ_CHECK(got == static_cast<std::uint16_t>(static_cast<std::uint32_t>(*wanted)),
               "ReadNumber took another answer");
  cw::ConsoleIn().Close(cw::Io::kUnchecked);
  (void)cw::IoResult();
  return 0;
}
