#!/usr/bin/env bash
# Runs every fuzz target (or those named) for SECONDS each, all at once, on a scratch
# copy of its seed corpus. Fails when any target finds a crash, a leak or a hang;
# the finding's input is left in build/fuzz/findings/<target>/ to be kept as a seed.
#   fuzz/run.sh SECONDS [target ...]
# With FUZZ_KEEP_CORPUS=1 the scratch corpus of an earlier run is kept and grown on.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
# Absolute paths: a target may change its working directory (host_paths works inside
# its drive D).
root=$(pwd)
bin=$root/build/fuzz/fuzz
work=$root/build/fuzz/work
findings=$root/build/fuzz/findings
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do t=$(basename "$f" _fuzz.cpp); targets+=("$t"); done
fi
mkdir -p "$work" "$findings"
pids=()
for t in "${targets[@]}"; do
  [ -x "$bin/${t}_fuzz" ] || { echo "missing $bin/${t}_fuzz (cmake --workflow --preset fuzz)"; exit 1; }
  [ "${FUZZ_KEEP_CORPUS:-0}" = 1 ] || rm -rf "${work:?}/$t"
  mkdir -p "$work/$t" "$findings/$t"
  cp -r "fuzz/corpus/$t/." "$work/$t/" 2>/dev/null || true
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  ( "$bin/${t}_fuzz" "$work/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -artifact_prefix="$findings/$t/" -print_final_stats=1 >"$work/$t.log" 2>&1 ) &
  pids+=("$!")
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$')
    echo "fuzz $t: ${seconds}s, ${execs:-?} executions, no finding"
  else
    echo "fuzz $t: FINDING (see $work/$t.log and $findings/$t/)"
    tail -n 40 "$work/$t.log"
    status=1
  fi
done
exit $status
