#!/usr/bin/env bash
# Times full cordwain runs (Maximus 3.xx, every option on: lists copied with size and
# date, missing lists built, FILELIST.TXT/.SUM, QUILLON.MEC, tree definitions) and fails
# when a target is missed. Every figure is a ratio of two runs made side by side, taken
# again in each repetition; the minimum and the median of the repetitions are printed,
# and the median must meet the target. Removing the previous output and making the
# scratch directories are done before each timed call, never inside it.
#  * a CD of 2,000 directories of 100 files plus one of 20,000 files, names in other
#    letter case than the lists: at most 0.6 times the bare pass (find printing every
#    file's size and date, plus every list read and written twice);
#  * 10,000 and 50,000 directories of 2 files: the time per area at most 1.3 times that
#    at 1,000;
#  * against the floor (bench/cordwain_floor.cpp: the least I/O a full run needs), on
#    10,000 directories of 2 files at most 2.0 times, on 2,000 of 100 at most 1.3 times,
#    and on 65,000 of 2 (the most areas there can be) at most 2.0 times;
#  * the system calls of a run of 10,000 directories of 2 files (strace -c -f): at most
#    24 per area;
#  * the same CD with the drive's root 40 directories deep: at most 1.1 times the
#    shallow one (with three times the repetitions: its runs are short);
#  * a directory of 20,000 files: at most 1.2 times the same files in 100-file ones;
#  * cordwain's peak memory under 50 MB in every case, 65,000 areas included.
#  CD images are timed by cordwain_image_bench.sh.
#
#   bench/cordwain_bench.sh [path/to/cordwain]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions; default 5), DIRS (default 2000), FILES (files per
# directory, default 100), BIG (files of the big directory, 20000), RUNS_MOST (the
# repetitions of the 65,000-area case, default RUNS).
set -euo pipefail

source "$(dirname "$0")/cordwain_binary.sh"
runs=${RUNS:-5}
dirs=${DIRS:-2000}
files=${FILES:-100}
big=${BIG:-20000}
runs_most=${RUNS_MOST:-$runs}
floor=$(floor_binary)

enter_work_dir cordwain-bench

write_full_answers


# The setup's own changes are written out before the timed call, so that a run's one
# flush (syncfs) pays for its own outputs only.
fresh_output() { rm -rf out fout && mkdir -p out tmp && sync; }
# A timed call gets its fresh output from setup_<name>, run untimed by ratio_of just
# before it; a call made on its own clears the output itself.
setup_run_cordwain() { fresh_output; prepared=1; }
setup_run_floor() { fresh_output; prepared=1; }
run_cordwain() {  # CD directory; prints nothing, leaves the output in out/OUT
  [ -n "${prepared:-}" ] || fresh_output
  DOS_DRIVE_D="$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" "$cordwain" < answers.txt > console.txt
}
run_floor() {  # CD directory: the least I/O of the same run, its output in fout
  [ -n "${prepared:-}" ] || fresh_output
  "$floor" "$1" "$work/fout"
}
baseline() {  # CD directory: the bare I/O of a run
  find "$1" -type f -printf '%s %TY-%Tm-%Td %p\n' > base.txt
  find "$1" -iname 'files.bbs' -exec cat {} + > lists1.txt
  find "$1" -iname 'files.bbs' -exec cat {} + > lists2.txt
}


peak_kb() {  # CD directory
  fresh_output
  DOS_DRIVE_D="$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" /usr/bin/time -v "$cordwain" \
    < answers.txt 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}


check_memory() {  # label, CD directory
  local kb
  kb=$(peak_kb "$2")
  local verdict=ok
  [ "$kb" -lt $((50 * 1024)) ] || { verdict=FAIL; status=1; }
  printf '%-52s %6.1f MB  target < 50 MB  %s\n' "peak memory, $1" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$verdict"
}

# syscalls_per_area LABEL TARGET CD AREAS: counts every system call of a run (strace -c
# -f, the floor's beside it for comparison) and fails above TARGET per area.
syscalls_per_area() {
  local label=$1 target=$2 cd=$3 areas=$4 ours theirs
  fresh_output
  DOS_DRIVE_D="$cd" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" strace -c -f -o strace.txt "$cordwain" \
    < answers.txt > console.txt
  ours=$(awk '$NF == "total" { print $(NF - 2) }' strace.txt)
  fresh_output
  strace -c -f -o strace.txt "$floor" "$cd" "$work/fout"
  theirs=$(awk '$NF == "total" { print $(NF - 2) }' strace.txt)
  local per verdict=ok
  per=$(awk -v n="$ours" -v a="$areas" 'BEGIN { printf "%.1f", n / a }')
  awk -v p="$per" -v t="$target" 'BEGIN { exit !(p <= t) }' || { verdict=FAIL; status=1; }
  printf '%-52s %6s (floor %s)  target <= %s  %s\n' "$label" "$per" \
    "$(awk -v n="$theirs" -v a="$areas" 'BEGIN { printf "%.1f", n / a }')" "$target" "$verdict"
}

echo "cordwain: $cordwain"
echo "floor:    $floor"
echo "making the CDs ..."
make_cd cd "$dirs" "$files" "$big"
make_cd many 10000 2 0
make_cd most 50000 2 0
make_cd all 65000 2 0
make_cd few 1000 2 0
make_cd wide 2000 100 0
deep=$work/deep
for ((i = 0; i < 40; i++)); do deep=$deep/level$i; done
mkdir -p "$deep"
make_cd shallow 1000 2 0
make_cd small $((big / files)) "$files" 0   # as many files as "huge", in 100-file directories
make_cd single 0 0 "$big"                   # "huge" alone
cp -r "$work/shallow/." "$deep/"
total=$((dirs * files + big))
printf 'full CD: %d directories of %d files (every 50th without a list) + 1 of %d; %d files\n\n' \
  "$dirs" "$files" "$big" "$total"

baseline "$work/cd"; run_cordwain "$work/cd"   # warm the page cache
areas=$(grep -c '^FileArea ' out/OUT/FILEAREA.CTL || true)
counted=$(awk '/ Files in / { print $1 }' out/OUT/FILELIST.SUM)
printf '%-52s %s areas, %s files\n' "written" "$areas" "$counted"
[ "$areas" -eq $((dirs + 1)) ] || { echo "  expected $((dirs + 1)) areas" >&2; status=1; }

ratio_of "full 3.xx run / bare pass" 0.6 1 run_cordwain "$work/cd" -- 1 baseline "$work/cd"
run_cordwain "$work/many"; run_cordwain "$work/few"
ratio_of "per area: 10,000 x 2 files / 1,000 x 2 files" 1.3 10000 run_cordwain "$work/many" -- 1000 run_cordwain "$work/few"
run_cordwain "$work/most"
ratio_of "per area: 50,000 x 2 files / 1,000 x 2 files" 1.3 50000 run_cordwain "$work/most" -- 1000 run_cordwain "$work/few"
run_floor "$work/many"
ratio_of "10,000 x 2 files: cordwain / floor" 2.0 1 run_cordwain "$work/many" -- 1 run_floor "$work/many"
run_cordwain "$work/wide"; run_floor "$work/wide"
ratio_of "2,000 x 100 files: cordwain / floor" 1.3 1 run_cordwain "$work/wide" -- 1 run_floor "$work/wide"
runs=$runs_most ratio_of "65,000 x 2 files: cordwain / floor (RUNS_MOST)" 2.0 1 run_cordwain "$work/all" -- 1 run_floor "$work/all"
syscalls_per_area "system calls per area, 10,000 x 2 files" 24 "$work/many" 10000
run_cordwain "$deep"; run_cordwain "$work/shallow"
runs=$((runs * 3)) ratio_of "drive root 40 directories deep / shallow (3 x RUNS)" 1.1 1 run_cordwain "$deep" -- 1 run_cordwain "$work/shallow"
run_cordwain "$work/single"; run_cordwain "$work/small"
ratio_of "per file: one $big-file directory / 100-file ones" 1.2 1 run_cordwain "$work/single" -- 1 run_cordwain "$work/small"

check_memory "full CD" "$work/cd"
check_memory "10,000 x 2 files" "$work/many"
check_memory "65,000 x 2 files" "$work/all"
check_memory "deep drive root" "$deep"
exit $status
