#!/usr/bin/env bash
# Times what `cordwain --diz` adds: a full Maximus 3.xx run (lists copied with size and
# date, FILELIST.TXT/.SUM, QUILLON.MEC, tree definitions) on a synthetic CD of 500
# directories, none with a list, so that every list is built; each directory holds 20
# plain files and one zip archive of about 100 KB whose FILE_ID.DIZ is its last entry
# (the archive is read to its end). The two runs are made side by side in each
# repetition; the minimum and the median of their ratios are printed, and the median may
# be at most 1.2 (--diz adding at most 20%); the script fails when it is not.
#
# A second case puts a 7z archive of the same three files in place of each zip, as
# 7-Zip makes one by default (one solid LZMA2 block, the description first in it), and
# gives the time --diz adds per archive: at most 4 ms. libarchive's 7-Zip reader unpacks
# 64 KB of the block at its first read however small the description is, so a 7z costs
# milliseconds where a zip costs some tens of microseconds.
#
#   bench/cordwain_diz_bench.sh [path/to/cordwain]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions; default 5), DIRS (default 500),
# FILES (plain files per directory, default 20). Needs python3 (to make the zip) and
# 7-Zip's `7z` (Debian's p7zip-full, to make the 7z).
set -euo pipefail

source "$(dirname "$0")/cordwain_binary.sh"
runs=${RUNS:-5}
dirs=${DIRS:-500}
files=${FILES:-20}

enter_work_dir cordwain-diz-bench

# One archive, copied into every directory: a program, its documentation and last the
# description, deflated as a shareware zip is.
python3 - <<'PY'
import random, zipfile
random.seed(1)
with zipfile.ZipFile("game.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("GAME.EXE", bytes(random.getrandbits(8) for _ in range(90000)))
    z.writestr("GAME.DOC", ("The game's manual. " * 1500).encode())
    z.writestr("FILE_ID.DIZ", b"Game 1.0 <ASP>\r\nA game of falling blocks\r\nShareware, $10\r\n")
PY
command -v 7z >/dev/null || { echo "needs 7z (p7zip-full) to make the 7z archive" >&2; exit 1; }
mkdir unzipped
python3 -c 'import zipfile; zipfile.ZipFile("game.zip").extractall("unzipped")'
(cd unzipped && 7z a -bd -bso0 -bsp0 ../game.7z GAME.EXE GAME.DOC FILE_ID.DIZ)

mkdir -p cd
: > cd/winpower.cfg
for ((d = 0; d < dirs; d++)); do
  dir=$(printf 'd%04d' "$d")
  printf '%s,Directory %d of the benchmark CD\r\n' "${dir^^}" "$d" >> cd/winpower.cfg
  mkdir -p "cd/$dir"
  (cd "cd/$dir" && seq -f 'f%05g.txt' 0 $((files - 1)) | xargs touch && cp ../../game.zip .)
done
printf '\r\n' >> cd/winpower.cfg

write_full_answers

# The same CD with the 7z in place of each zip.
cp -r cd cd7
for d in cd7/*/; do rm "$d/game.zip"; cp game.7z "$d"; done

cd_root=cd
run_cordwain() {  # options for cordwain; the CD is $cd_root
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$work/$cd_root" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" "$cordwain" "$@" < answers.txt > console.txt
}

check_described() {  # NAME: every archive of the last run described
  local described
  described=$(grep -c 'A game of falling blocks' out/OUT/FILELIST.TXT || true)
  printf '%-52s %s of %s\n' "$1 described" "$described" "$dirs"
  [ "$described" -eq "$dirs" ] || { echo "  expected every archive described" >&2; status=1; }
}

# added_per_archive NAME TARGET CALL-A... -- CALL-B...: runs B then A side by side $runs
# times; prints min and median of (A - B) / $dirs in milliseconds, fails when the median
# exceeds TARGET.
added_per_archive() {
  local name=$1 target=$2; shift 2
  local a=() b=() added=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for ((r = 0; r < runs; r++)); do
    local tb ta
    tb=$(ms_of "${b[@]}")
    ta=$(ms_of "${a[@]}")
    added+=("$(awk -v a="$ta" -v b="$tb" -v n="$dirs" 'BEGIN { printf "%.3f", (a - b) / n / 1000 }')")
  done
  local sorted min med verdict=ok
  sorted=$(printf '%s\n' "${added[@]}" | sort -g)
  min=$(echo "$sorted" | head -1)
  med=$(echo "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  awk -v m="$med" -v t="$target" 'BEGIN { exit !(m <= t) }' || { verdict=FAIL; status=1; }
  printf '%-52s min %6.3f  median %6.3f  target <= %s ms  %s\n' "$name" "$min" "$med" "$target" "$verdict"
}

echo "cordwain: $cordwain"
printf 'CD: %d directories without a list, each %d files and one zip of %d bytes (or a 7z of %d)\n\n' \
  "$dirs" "$files" "$(stat -c %s game.zip)" "$(stat -c %s game.7z)"
run_cordwain; run_cordwain --diz   # warm the page cache
ratio_of "run with --diz / the same run without" 1.2 1 run_cordwain --diz -- 1 run_cordwain
check_described "zip archives"

cd_root=cd7
run_cordwain; run_cordwain --diz
added_per_archive "7z: ms --diz adds per archive" 4 run_cordwain --diz -- run_cordwain
check_described "7z archives"
exit $status
