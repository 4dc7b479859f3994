// Fault injection and call counters of the host layer. Tests arm a failure for the Nth
// call of a kind (a full disk on the 3rd write) and read how many stats and listings a
// lookup cost; the POSIX files ask here before each system call. No system call here.
#pragma once

#include <cstdint>

#include "support/host.h"

namespace cw::host {

/// Counts one call of kind `call`; gives the errno of a failure armed for it, or 0.
int InjectedFailure(Call call);
/// Counts one stat made of the host (the lookup-cost counter of `StatCallCount`).
void CountStat();
/// Counts one directory listing read from the host (`DirectoryListingCount`).
void CountListing();

}  // namespace cw::host
