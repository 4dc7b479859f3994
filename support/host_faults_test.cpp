// Fault injection counts calls of each kind on its own; no disk is touched.
#include "support/host_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace cw::host {
namespace {

struct FaultCase {
  std::vector<int> armed;        // call numbers armed, counted from now (1 = the next)
  std::vector<int> failingCalls; // which of the next six calls fail
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { ClearInjectedFailures(); }
  void TearDown() override { ClearInjectedFailures(); }
};

TEST_P(FaultTest, ArmedCallsFailAndNoOthers) {
  const FaultCase& c = GetParam();
  for (int nth : c.armed) FailNthCall(Call::kWrite, nth, ENOSPC);
  std::vector<int> failing;
  for (int i = 1; i <= 6; ++i) {
    // Calls of another kind in between count for their own kind only.
    EXPECT_EQ(InjectedFailure(Call::kRead), 0);
    if (InjectedFailure(Call::kWrite) == ENOSPC) failing.push_back(i);
  }
  EXPECT_EQ(failing, c.failingCalls);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest,
                         ::testing::Values(FaultCase{{1}, {1}}, FaultCase{{2}, {2}}, FaultCase{{2, 3}, {2, 3}},
                                           FaultCase{{3, 2}, {2, 3}}, FaultCase{{1, 2, 6}, {1, 2, 6}},
                                           FaultCase{{}, {}}, FaultCase{{0}, {}}));

TEST(FaultTest, ClearedFailuresNeverHit) {
  FailNthCall(Call::kDelete, 1, EROFS);
  ClearInjectedFailures();
  EXPECT_EQ(InjectedFailure(Call::kDelete), 0);
}

}  // namespace
}  // namespace cw::host
