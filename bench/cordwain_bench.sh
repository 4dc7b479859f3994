#!/usr/bin/env bash
# Times a full cordwain run (Maximus 3.xx, every option on: lists copied with size and
# date, missing lists built, FILELIST.TXT/.SUM, QUILLON.MEC, tree definitions) on a
# synthetic CD of 2,000 directories of 100 files each plus one directory of 20,000
# files, next to an I/O baseline on the same tree (find printing every file's size and
# date, and cat of every list). Also compares the cost per file of the 20,000-file
# directory with that of 100-file directories, and reports cordwain's peak memory.
#
#   bench/cordwain_bench.sh [path/to/cordwain]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions, best time kept; default 3), DIRS (default 2000),
# FILES (files per directory, default 100), BIG (files of the big directory, 20000).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cordwain=$(realpath -m "${1:-$here/build/demo/generator/cordwain}")
runs=${RUNS:-3}
dirs=${DIRS:-2000}
files=${FILES:-100}
big=${BIG:-20000}

if [ ! -x "$cordwain" ]; then
  echo "Building cordwain (demo preset, Release) ..."
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target cordwain cordwain_font >/dev/null
  cordwain=$here/build/demo/generator/cordwain
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/cordwain-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C

# make_cd DIR NDIRS NFILES NBIG: a So Much style CD (master list "dir,description") whose
# directories hold NFILES files each, the names in lower case on disk and in upper case
# in the lists, the lists themselves named in mixed case (Files.BBS, files.bbs,
# FILES.BBS); every 50th directory has no list, so that one is built. NBIG > 0 adds the
# directory "huge" with that many files and its list. Every directory makes an area.
make_cd() {
  local cd=$1 ndirs=$2 nfiles=$3 nbig=$4
  mkdir -p "$cd"
  awk -v cd="$cd" -v ndirs="$ndirs" -v nfiles="$nfiles" -v nbig="$nbig" 'BEGIN {
    split("Files.BBS files.bbs FILES.BBS", listname, " ");
    master = cd "/winpower.cfg";
    for (d = 0; d < ndirs; d++) {
      dir = sprintf("d%04d", d);
      printf "%s,Directory %d of the benchmark CD\r\n", toupper(dir), d > master;
      system("mkdir -p " cd "/" dir);
      if (d % 50 == 49) continue;
      list = cd "/" dir "/" listname[1 + d % 3];
      for (f = 0; f < nfiles; f++) printf "%s  File %d of directory %d\r\n", toupper(sprintf("f%05d.zip", f)), f, d > list;
      printf "   (end of list)\r\n" > list;
      close(list);
    }
    if (nbig > 0) {
      printf "HUGE,The directory of %d files\r\n", nbig > master;
      system("mkdir -p " cd "/huge");
      list = cd "/huge/Files.BBS";
      for (f = 0; f < nbig; f++) printf "%s  Huge file %d\r\n", toupper(sprintf("f%05d.zip", f)), f > list;
      close(list);
    }
    printf "\r\n" > master;
    close(master);
  }'
  # The files themselves, a few bytes each, made with one touch per directory.
  for d in "$cd"/d*/ ; do
    [ -d "$d" ] || continue
    (cd "$d" && seq -f 'f%05g.zip' 0 $((nfiles - 1)) | xargs touch)
  done
  if [ "$nbig" -gt 0 ]; then (cd "$cd/huge" && seq -f 'f%05g.zip' 0 $((nbig - 1)) | xargs touch); fi
}

# Answers of a full Maximus 3.xx run: drive D:, type 4 (So Much) with its defaults,
# Files.BBS, copy + header + size and date + missing lists, output E:\OUT, prefix CD,
# pad 4, file list, area list, tree definitions, no extra lines, continue.
printf '3\nD:\n4\nY\n\nY\nY\nY\nY\nBenchmark CD\nE:\\OUT\nCD\n4\n1\nNormal/SC!R\nY\nY\nY\n\nY\n' > answers.txt

now() { date +%s%N; }

run_cordwain() {  # CD directory; prints nothing, leaves the output in out/OUT
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$work/$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" "$cordwain" < answers.txt > console.txt
}
baseline() {  # CD directory
  find "$work/$1" -type f -printf '%s %TY-%Tm-%Td %p\n' > base.txt
  find "$work/$1" -iname 'files.bbs' -exec cat {} + > lists.txt
}

# Best wall time of $runs runs of a shell function call, in milliseconds.
best_ms() {
  local best=0 start end t
  for ((r = 0; r < runs; r++)); do
    start=$(now); "$@"; end=$(now)
    t=$(((end - start) / 1000000))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

peak_kb() {  # CD directory
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$work/$1" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" /usr/bin/time -v "$cordwain" \
    < answers.txt 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

echo "cordwain: $cordwain"
echo "making the CDs ..."
make_cd cd "$dirs" "$files" "$big"
make_cd small $((big / files)) "$files" 0   # as many files as "huge", in 100-file directories
make_cd single 0 0 "$big"                   # "huge" alone
total=$((dirs * files + big))
printf 'full CD: %d directories of %d files (every 50th without a list) + 1 of %d; %d files\n\n' \
  "$dirs" "$files" "$big" "$total"

baseline cd; run_cordwain cd   # warm the page cache
status=0
tb=$(best_ms baseline cd)
tc=$(best_ms run_cordwain cd)
kb=$(peak_kb cd)
areas=$(grep -c '^FileArea ' out/OUT/FILEAREA.CTL || true)
counted=$(awk '/ Files in / { print $1 }' out/OUT/FILELIST.SUM)
ratio=$(awk -v b="$tb" -v c="$tc" 'BEGIN { printf "%.2f", c / b }')
printf '%-34s %10s\n' "baseline (find + cat), ms" "$tb"
printf '%-34s %10s   (%sx the baseline)\n' "cordwain full 3.xx run, ms" "$tc" "$ratio"
printf '%-34s %10.1f\n' "cordwain peak memory, MB" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
printf '%-34s %10s areas, %s files\n' "written" "$areas" "$counted"
[ "$areas" -eq $((dirs + 1)) ] || { echo "  expected $((dirs + 1)) areas" >&2; status=1; }
awk -v r="$ratio" 'BEGIN { exit !(r <= 2.0) }' || { echo "  more than twice the baseline" >&2; status=1; }
[ "$kb" -lt $((50 * 1024)) ] || { echo "  peak memory is 50 MB or more" >&2; status=1; }

ts=$(best_ms run_cordwain small)
th=$(best_ms run_cordwain single)
echo
printf '%-34s %10s ms   %6.1f us per file\n' "$big files in 100-file directories" "$ts" \
  "$(awk -v t="$ts" -v n="$big" 'BEGIN { print t * 1000 / n }')"
printf '%-34s %10s ms   %6.1f us per file\n' "$big files in one directory" "$th" \
  "$(awk -v t="$th" -v n="$big" 'BEGIN { print t * 1000 / n }')"
# The big directory may not cost more per file; 20% and 5 ms leave room for noise.
awk -v s="$ts" -v h="$th" 'BEGIN { exit !(h <= s * 1.2 + 5) }' ||
  { echo "  the big directory costs more per file" >&2; status=1; }
exit $status
