#include "support/host_faults.h"

#include <algorithm>
#include <array>
#include <vector>

namespace cw::host {
namespace {

constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::kList) + 1;

// Each failure is armed for one call number of its kind, counted from the start of the
// program: arming the 2nd and the 3rd write together makes exactly those two fail.
struct Armed {
  Call call;
  std::uint64_t callNumber;
  int err;
};
std::vector<Armed> g_armed;
std::array<std::uint64_t, kCallKinds> g_calls{};
std::uint64_t g_stats = 0;
std::uint64_t g_listings = 0;

std::uint64_t& CallsOf(Call call) { return g_calls[static_cast<std::size_t>(call)]; }

}  // namespace

int InjectedFailure(Call call) {
  std::uint64_t number = ++CallsOf(call);
  auto it = std::find_if(g_armed.begin(), g_armed.end(),
                         [&](const Armed& a) { return a.call == call && a.callNumber == number; });
  if (it == g_armed.end()) return 0;
  int err = it->err;
  g_armed.erase(it);
  return err;
}

void CountStat() { ++g_stats; }
void CountListing() { ++g_listings; }

void FailNthCall(Call call, int nth, int err) {
  if (nth >= 1) g_armed.push_back({call, CallsOf(call) + static_cast<std::uint64_t>(nth), err});
}

void ClearInjectedFailures() { g_armed.clear(); }

std::uint64_t DirectoryListingCount() { return g_listings; }

std::uint64_t StatCallCount() { return g_stats; }

}  // namespace cw::host
