#include "support/dates.h"

#include <cstdlib>

#include "support/host.h"

namespace cw {
namespace {

constexpr std::uint16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

host::LocalTime LocalNow() { return host::LocalTimeOf(NowEpochSeconds()); }

std::string TwoDigitText(unsigned n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

namespace {

// The moment SOURCE_DATE_EPOCH fixes, when it holds a number.
bool FixedEpoch(long long* seconds) {
  const char* fixed = host::EnvironmentVariable("SOURCE_DATE_EPOCH");
  if (fixed == nullptr) return false;
  char* end = nullptr;
  long long v = std::strtoll(fixed, &end, 10);
  if (end == fixed || *end != 0) return false;
  *seconds = v;
  return true;
}

}  // namespace

long long NowEpochSeconds() {
  // A fixed moment makes runs repeatable to the byte (the headers and FILELIST.SUM
  // carry the date and time); reproducible-build tools already set this variable.
  long long fixed = 0;
  if (FixedEpoch(&fixed)) return fixed;
  return host::ClockSeconds();
}

bool ClockIsFixed() {
  long long fixed = 0;
  return FixedEpoch(&fixed);
}

SystemDate ReadSystemDate() {
  host::LocalTime t = LocalNow();
  SystemDate d;
  d.year = static_cast<std::uint16_t>(t.year);
  d.month = static_cast<std::uint16_t>(t.month);
  d.day = static_cast<std::uint16_t>(t.day);
  d.dayOfWeek = static_cast<std::uint16_t>(t.dayOfWeek);
  return d;
}

SystemTime ReadSystemTime() {
  host::LocalTime t = LocalNow();
  SystemTime s;
  s.hours = static_cast<std::uint16_t>(t.hour);
  s.minutes = static_cast<std::uint16_t>(t.minute);
  s.seconds = static_cast<std::uint16_t>(t.second > 59 ? 59 : t.second);
  s.hundredths = 0;
  return s;
}

std::int32_t DayNumber(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
  std::int32_t n = day;
  if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
  // Every fourth year is a leap year here; there is no century rule (2000 is one).
  if (month > 2 && year % 4 == 0) n += 1;
  return static_cast<std::int32_t>(static_cast<double>(year) * 365.25 + n);
}

std::int32_t TodayDayNumber() {
  SystemDate d = ReadSystemDate();
  return DayNumber(d.day, d.month, d.year);
}

std::uint16_t NowMinutes() {
  SystemTime t = ReadSystemTime();
  return static_cast<std::uint16_t>(t.hours * 60 + t.minutes);
}

void FetchCountryRecord() {
  // The built-in formats are always used (day/month/year, "/", ":", 24 hours): the
  // system is never asked, so every machine writes the same texts.
}

ShortString DateToText(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
  return ShortString(TwoDigitText(day) + "/" + TwoDigitText(month) + "/" + std::to_string(year));
}

ShortString TimeToText(std::uint16_t minutes) {
  return ShortString(TwoDigitText(minutes / 60u) + ":" + TwoDigitText(minutes % 60u));
}

ShortString TodayText() {
  SystemDate d = ReadSystemDate();
  return DateToText(d.day, d.month, d.year);
}

}  // namespace cw
