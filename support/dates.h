// Dates and times in the built-in country formats (day/month/year, "/", ":", 24 hours).
//
// The clock is the host's, in local time. When SOURCE_DATE_EPOCH is set (seconds since
// 1970), that moment is used instead, so runs and tests can be repeated to the byte.
#pragma once

#include <cstdint>

#include "support/short_string.h"

namespace cw {

struct SystemDate {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t dayOfWeek = 0;  // 0 = Sunday
};

struct SystemTime {
  std::uint16_t hours = 0;
  std::uint16_t minutes = 0;
  std::uint16_t seconds = 0;
  std::uint16_t hundredths = 0;
};

SystemDate ReadSystemDate();
SystemTime ReadSystemTime();

/// Whole part of year * 365.25 + days so far; every fourth year is a leap year.
///   (1, 1, 1997) => 729405;  (5, 3, 1997) => 729468
std::int32_t DayNumber(std::uint16_t day, std::uint16_t month, std::uint16_t year);
/// `DayNumber` of today's date.
std::int32_t TodayDayNumber();
/// Minutes since midnight now, 0 to 1439.
std::uint16_t NowMinutes();

/// Fills the country record; it is always the built-in one.
void FetchCountryRecord();

/// (5, 3, 1997) => '05/03/1997'
ShortString DateToText(std::uint16_t day, std::uint16_t month, std::uint16_t year);
/// 547 => '09:07'
ShortString TimeToText(std::uint16_t minutes);

/// Today's date as `DateToText` writes it.
ShortString TodayText();

/// Seconds since 1970 of "now": SOURCE_DATE_EPOCH when set, else the host clock.
long long NowEpochSeconds();
/// True when SOURCE_DATE_EPOCH fixes the clock: then no time passes for the program.
bool ClockIsFixed();

}  // namespace cw
