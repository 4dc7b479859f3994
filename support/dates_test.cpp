/*
 * Checks day numbers and date and time texts on given values, then the functions that read the
 * clock, with SOURCE_DATE_EPOCH and the time zone pinned so that the answers are the same on every
 * machine.
 */
#include "support/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace cw {
namespace {

TEST(DatesTest, DayNumbers) {
  EXPECT_EQ(DayNumber(1, 1, 1996), 729040);
  EXPECT_EQ(DayNumber(1, 1, 1997), 729405);
  EXPECT_EQ(DayNumber(5, 3, 1997), 729468);
  EXPECT_EQ(DayNumber(1, 1, 2000), 730501);
  // 28 February counts 28 + 31 = 59 and 1 March 1 + 59 + 1 = 61, which leaves room for the 29th.
  EXPECT_EQ(DayNumber(1, 3, 2000) - DayNumber(28, 2, 2000), 2);  // no century rule
}

TEST(DatesTest, Texts) {
  EXPECT_EQ(DateToText(5, 3, 1997), "05/03/1997");
  EXPECT_EQ(DateToText(1, 1, 2000), "01/01/2000");
  EXPECT_EQ(DateToText(29, 2, 1996), "29/02/1996");
  EXPECT_EQ(DateToText(31, 12, 1996), "31/12/1996");
  EXPECT_EQ(TimeToText(547), "09:07");
  EXPECT_EQ(TimeToText(0), "00:00");
  EXPECT_EQ(TimeToText(1439), "23:59");
}

TEST(DatesTest, FixedClockFromSourceDateEpoch) {
  // The expected 14:07 holds only in UTC, and tzset makes the C library take up the new TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("SOURCE_DATE_EPOCH", "857570820", 1);  // 5 March 1997 14:07 UTC
  EXPECT_EQ(TodayText(), "05/03/1997");
  EXPECT_EQ(TodayDayNumber(), 729468);
  EXPECT_EQ(NowMinutes(), 14 * 60 + 7);
  EXPECT_EQ(ReadSystemDate().dayOfWeek, 3);  // a Wednesday
  // Later tests in this process would otherwise still see the fixed moment.
  unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace cw
