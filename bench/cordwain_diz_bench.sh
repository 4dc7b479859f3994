#!/usr/bin/env bash
# Times what `cordwain --diz` adds: a full Maximus 3.xx run (lists copied with size and
# date, FILELIST.TXT/.SUM, QUILLON.MEC, tree definitions) on a synthetic CD of 500
# directories, none with a list, so that every list is built; each directory holds 20
# plain files and one zip archive of about 100 KB whose FILE_ID.DIZ is its last entry
# (the archive is read to its end). The two runs are made side by side in each
# repetition; the minimum and the median of their ratios are printed, and the median may
# be at most 1.2 (--diz adding at most 20%); the script fails when it is not.
#
#   bench/cordwain_diz_bench.sh [path/to/cordwain]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions; default 5), DIRS (default 500),
# FILES (plain files per directory, default 20). Needs python3 (to make the zip).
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

mkdir -p cd
: > cd/winpower.cfg
for ((d = 0; d < dirs; d++)); do
  dir=$(printf 'd%04d' "$d")
  printf '%s,Directory %d of the benchmark CD\r\n' "${dir^^}" "$d" >> cd/winpower.cfg
  mkdir -p "cd/$dir"
  (cd "cd/$dir" && seq -f 'f%05g.txt' 0 $((files - 1)) | xargs touch && cp ../../game.zip .)
done
printf '\r\n' >> cd/winpower.cfg

# The answers of cordwain_bench.sh: So Much CD, copy + header + size and date + missing
# lists, output E:\OUT, prefix CD, pad 4, file list, area list, tree definitions.
printf '3\nD:\n4\nY\n\nY\nY\nY\nY\nBenchmark CD\nE:\\OUT\nCD\n4\n1\nNormal/SC!R\nY\nY\nY\n\nY\n' > answers.txt

run_cordwain() {  # options for cordwain
  rm -rf out && mkdir -p out tmp
  DOS_DRIVE_D="$work/cd" DOS_DRIVE_E="$work/out" TEMP="$work/tmp" "$cordwain" "$@" < answers.txt > console.txt
}

echo "cordwain: $cordwain"
printf 'CD: %d directories without a list, each %d files and one zip of %d bytes\n\n' \
  "$dirs" "$files" "$(stat -c %s game.zip)"
run_cordwain; run_cordwain --diz   # warm the page cache
ratio_of "run with --diz / the same run without" 1.2 1 run_cordwain --diz -- 1 run_cordwain
described=$(grep -c 'A game of falling blocks' out/OUT/FILELIST.TXT || true)
printf '%-52s %s of %s\n' "archives described" "$described" "$dirs"
[ "$described" -eq "$dirs" ] || { echo "  expected every archive described" >&2; status=1; }
exit $status
