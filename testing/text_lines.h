// Text made of lines, as the fixtures write the CD's files and the sysop's answers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace cwtest {

/// Each of `lines` followed by `end`: {"A", "B"}, "\r\n" => "A\r\nB\r\n".
template <typename Lines>
std::string EachEndedBy(const Lines& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) (text += line) += end;
  return text;
}

/// Lines joined with CR LF after each.
inline std::string CrLf(std::initializer_list<std::string> lines) { return EachEndedBy(lines, "\r\n"); }

}  // namespace cwtest
