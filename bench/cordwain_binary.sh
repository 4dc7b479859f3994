# Sourced by the cordwain benches: sets `cordwain` to the program named by the first
# argument, else the demo preset's Release build, building that when it is missing;
# `enter_work_dir NAME` makes a scratch directory, removed on exit, and works in it;
# `floor_binary` prints the floor program (bench/cordwain_floor.cpp), building it when it
# is missing; `ratio_of` times two calls side by side and judges the median of their
# ratios; `write_full_answers` writes the answers of a full run.
here=$(cd "$(dirname "$0")/.." && pwd)
cordwain=$(realpath -m "${1:-$here/build/demo/generator/cordwain}")
if [ ! -x "$cordwain" ]; then
  echo "Building cordwain (demo preset, Release) ..."
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target cordwain cordwain_font >/dev/null
  cordwain=$here/build/demo/generator/cordwain
fi

floor_binary() {
  local floor=$here/build/bench/bench/cordwain_floor
  if [ ! -x "$floor" ]; then
    echo "Building the floor (Release) ..." >&2
    cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORDWAIN_TESTS=OFF \
      -DCORDWAIN_BENCHMARKS=ON >/dev/null
    cmake --build "$here/build/bench" --target cordwain_floor >/dev/null
  fi
  echo "$floor"
}

enter_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  export LC_ALL=C
}

# write_full_answers: answers.txt with the answers of a full Maximus 3.xx run: drive D:,
# type 4 (So Much) with its defaults, Files.BBS, copy + header + size and date + missing
# lists, output E:\OUT, prefix CD, pad 4, file list, area list, tree definitions, no
# extra lines, continue.
write_full_answers() {
  printf '3\nD:\n4\nY\n\nY\nY\nY\nY\nBenchmark CD\nE:\\OUT\nCD\n4\n1\nNormal/SC!R\nY\nY\nY\n\nY\n' > answers.txt
}

now() { date +%s%N; }

ms_of() {  # the wall time of one call, in microseconds
  local start end
  start=$(now); "$@"; end=$(now)
  echo $(((end - start) / 1000))
}

status=0
# untimed_setup CALL...: runs setup_NAME with the call's arguments when the calling
# script defines one (making a fresh output directory, say), outside the timing.
untimed_setup() {
  if declare -F "setup_$1" >/dev/null; then "setup_$@"; fi
}

# ratio_of NAME TARGET SCALE-A CALL-A... -- SCALE-B CALL-B...: runs B then A side by side
# $runs times, each ratio (A/scaleA) / (B/scaleB), each call's setup made untimed just
# before it; prints min and median, fails when the median exceeds TARGET.
ratio_of() {
  local name=$1 target=$2; shift 2
  local sa=$1; shift
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  local sb=$1; shift
  b=("$@")
  local ratios=()
  for ((r = 0; r < runs; r++)); do
    local tb ta
    untimed_setup "${b[@]}"
    tb=$(ms_of "${b[@]}")
    prepared=
    untimed_setup "${a[@]}"
    ta=$(ms_of "${a[@]}")
    prepared=
    ratios+=("$(awk -v a="$ta" -v b="$tb" -v sa="$sa" -v sb="$sb" 'BEGIN { printf "%.3f", (a / sa) / (b / sb) }')")
  done
  local sorted min med
  sorted=$(printf '%s\n' "${ratios[@]}" | sort -g)
  min=$(echo "$sorted" | head -1)
  med=$(echo "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  local verdict=ok
  awk -v m="$med" -v t="$target" 'BEGIN { exit !(m <= t) }' || { verdict=FAIL; status=1; }
  printf '%-52s min %6.3f  median %6.3f  target <= %s  %s\n' "$name" "$min" "$med" "$target" "$verdict"
}

# make_cd DIR NDIRS NFILES NBIG: a So Much style CD (master list "dir,description") whose
# directories hold NFILES files each, the names in lower case on disk and in upper case
# in the lists, the lists themselves named in mixed case (Files.BBS, files.bbs,
# FILES.BBS); every 50th directory has no list, so that one is built. NBIG > 0 adds the
# directory "huge" with that many files and its list. Every directory makes an area.
# The directories and the files (a few bytes each) are made by a few xargs calls, not
# one command each: a CD of 65,000 directories is made in seconds.
make_cd() {
  local cd=$1 ndirs=$2 nfiles=$3 nbig=$4
  mkdir -p "$cd"
  awk -v cd="$cd" -v ndirs="$ndirs" -v nbig="$nbig" 'BEGIN {
    for (d = 0; d < ndirs; d++) printf "%s/d%04d\n", cd, d;
    if (nbig > 0) printf "%s/huge\n", cd;
  }' | xargs -r mkdir -p
  awk -v cd="$cd" -v ndirs="$ndirs" -v nfiles="$nfiles" -v nbig="$nbig" -v names="$cd.names" 'BEGIN {
    split("Files.BBS files.bbs FILES.BBS", listname, " ");
    master = cd "/winpower.cfg";
    printf "" > names;
    for (d = 0; d < ndirs; d++) {
      dir = sprintf("d%04d", d);
      printf "%s,Directory %d of the benchmark CD\r\n", toupper(dir), d > master;
      for (f = 0; f < nfiles; f++) printf "%s/%s/f%05d.zip\n", cd, dir, f > names;
      if (d % 50 == 49) continue;
      list = cd "/" dir "/" listname[1 + d % 3];
      for (f = 0; f < nfiles; f++) printf "%s  File %d of directory %d\r\n", toupper(sprintf("f%05d.zip", f)), f, d > list;
      printf "   (end of list)\r\n" > list;
      close(list);
    }
    if (nbig > 0) {
      printf "HUGE,The directory of %d files\r\n", nbig > master;
      list = cd "/huge/Files.BBS";
      for (f = 0; f < nbig; f++) {
        printf "%s  Huge file %d\r\n", toupper(sprintf("f%05d.zip", f)), f > list;
        printf "%s/huge/f%05d.zip\n", cd, f > names;
      }
      close(list);
    }
    printf "\r\n" > master;
    close(master);
    close(names);
  }'
  xargs -r touch < "$cd.names"
  rm -f "$cd.names"
}
