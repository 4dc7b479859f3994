#!/usr/bin/env bash
# Times cordwain reading a CD image directly against the same run on the tree the image
# was made from, and fails when a target is missed. Every figure is a ratio of two runs
# made side by side, taken again in each repetition; the minimum and the median of the
# repetitions are printed, and the median must meet the target:
#  * a CD of 2,000 directories of 100 files plus one of 20,000 files (Rock Ridge and
#    Joliet, made by xorriso): the image run at most 0.8 times the tree run;
#  * 10,000 directories of 2 files in the root: the image run at most 1.0 times the
#    tree run;
#  * every image run writes the same bytes as its tree run;
#  * cordwain's peak memory on each image under 50 MB.
# The run is the full Maximus 3.xx one of cordwain_bench.sh (lists copied with size and
# date, missing lists built, FILELIST.TXT/.SUM, QUILLON.MEC, tree definitions).
#
#   bench/cordwain_image_bench.sh [path/to/cordwain]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions; default 9), DIRS (default 2000), FILES (files per
# directory, default 100), BIG (files of the big directory, 20000), WIDE (directories
# of the root of the second CD, 10000).
set -euo pipefail

source "$(dirname "$0")/cordwain_binary.sh"
runs=${RUNS:-9}
dirs=${DIRS:-2000}
files=${FILES:-100}
big=${BIG:-20000}
wide=${WIDE:-10000}

enter_work_dir cordwain-image-bench

write_full_answers

run_cordwain() {  # CD directory or image; leaves the output in out/OUT
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" "$cordwain" < answers.txt > console.txt
}

peak_kb() {  # CD directory or image
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" /usr/bin/time -v "$cordwain" \
    < answers.txt 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

check_memory() {  # label, CD directory or image
  local kb verdict=ok
  kb=$(peak_kb "$2")
  [ "$kb" -lt $((50 * 1024)) ] || { verdict=FAIL; status=1; }
  printf '%-52s %6.1f MB  target < 50 MB  %s\n' "peak memory, $1" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$verdict"
}

same_outputs() {  # label, tree, image: the image run writes what the tree run writes
  # With the clock fixed, as the tests fix it: the console's totals line says how long
  # the run took, which no two runs share.
  SOURCE_DATE_EPOCH=1700000000 run_cordwain "$3"
  cp console.txt image-console.txt
  rm -rf image-out && cp -r out/OUT image-out
  SOURCE_DATE_EPOCH=1700000000 run_cordwain "$2"
  if diff -r image-out out/OUT >/dev/null && cmp -s image-console.txt console.txt; then
    printf '%-52s %s\n' "$1" "same bytes as on the tree"
  else
    echo "  $1: the run on the image wrote other bytes than the run on its tree" >&2
    status=1
  fi
}

echo "cordwain: $cordwain"
echo "making the CDs and their images (xorriso, Debian package xorriso) ..."
make_cd cd "$dirs" "$files" "$big"
make_cd root "$wide" 2 0
xorriso -as mkisofs -quiet -R -J -o "$work/cd.iso" "$work/cd" >/dev/null 2>&1
xorriso -as mkisofs -quiet -R -J -o "$work/root.iso" "$work/root" >/dev/null 2>&1
printf 'full CD: %d directories of %d files + 1 of %d; wide root: %d directories of 2 files\n\n' \
  "$dirs" "$files" "$big" "$wide"

same_outputs "full CD as an image" "$work/cd" "$work/cd.iso"
ratio_of "full CD as an image / as its tree" 0.8 1 run_cordwain "$work/cd.iso" -- 1 run_cordwain "$work/cd"
same_outputs "$wide directories in the root as an image" "$work/root" "$work/root.iso"
ratio_of "$wide directories in the root, image / tree" 1.0 1 run_cordwain "$work/root.iso" -- 1 run_cordwain "$work/root"
check_memory "full CD as an image" "$work/cd.iso"
check_memory "$wide directories in the root as an image" "$work/root.iso"
exit $status
