#!/usr/bin/env bash
# Times quillon on a control file of 16380 file areas (the most its area list holds)
# with random tags and descriptions, unsorted, with /S and with /SD, next to a baseline
# that does the same extraction and sort with standard tools (awk and sort -f), and
# reports quillon's peak memory.
#
#   bench/quillon_bench.sh [path/to/quillon]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions, best time kept; default 7), AREAS (default 16380),
# GNU_TIME (the time program that knows -v; default /usr/bin/time).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quillon=${1:-$here/build/demo/converter/quillon}
runs=${RUNS:-7}
areas=${AREAS:-16380}
gnu_time=${GNU_TIME:-/usr/bin/time}

if [ ! -x "$quillon" ]; then
  echo "Building quillon (demo preset, Release) ..."
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target quillon >/dev/null
  quillon=$here/build/demo/converter/quillon
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The control file: 3.xx file areas with random tags of 4 to 12 characters and random
# descriptions of 3 to 8 words, CR LF line ends as Maximus writes them.
awk -v n="$areas" 'BEGIN {
  srand(1997);
  letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  printf "%% Benchmark control file: %d file areas\r\n", n;
  for (i = 0; i < n; i++) {
    tag = ""; len = 4 + int(rand() * 9);
    for (j = 0; j < len; j++) tag = tag substr(letters, 1 + int(rand() * 62), 1);
    desc = ""; words = 3 + int(rand() * 6);
    for (w = 0; w < words; w++) {
      word = ""; wl = 2 + int(rand() * 8);
      for (j = 0; j < wl; j++) word = word substr(letters, 1 + int(rand() * 52), 1);
      desc = desc (w ? " " : "") word;
    }
    printf "FileArea %s\r\n   ACS Normal/%d\r\n   Desc %s\r\nEnd FileArea\r\n\r\n", tag, i % 10, desc;
  }
}' > bench.ctl

# The baseline: the tag and description lines taken out with awk and formatted as
# "tag<TAB>description" lines (or the other way round to sort by description), then
# sorted with sort -f in the C locale (ASCII case folding, as quillon compares).
extract='
  { sub(/\r$/, "") }
  tolower($1) == "filearea" { tag = $0; sub(/^[ \t]*[^ \t]+[ \t]+/, "", tag) }
  tolower($1) == "desc" { desc = $0; sub(/^[ \t]*[^ \t]+[ \t]+/, "", desc) }
  tolower($1) == "end" { if (bydesc) print desc "\t" tag; else print tag "\t" desc }'

now() { date +%s%N; }

# Best wall time of $runs runs of a command line, in microseconds.
best_time() {
  local best=0 start end t
  for ((r = 0; r < runs; r++)); do
    start=$(now)
    eval "$1" >/dev/null 2>&1
    end=$(now)
    t=$(((end - start) / 1000))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

# Peak resident memory of a command line in kilobytes: /usr/bin/time -v, or else a tiny
# wrapper that runs the command and asks getrusage for its peak.
peak_kb() {
  if [ -x "$gnu_time" ]; then
    "$gnu_time" -v sh -c "exec $1" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
    return
  fi
  if [ ! -x peak ]; then
    cat > peak.c <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[1], argv + 1); _exit(127); }
  int status; struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
C
    ${CC:-cc} -O2 -o peak peak.c
  fi
  ./peak sh -c "exec $1 >/dev/null 2>&1"
}

export LC_ALL=C
printf 'quillon: %s\ncontrol file: %d areas, %d bytes; best of %d runs\n\n' "$quillon" "$areas" \
  "$(wc -c < bench.ctl)" "$runs"
printf '%-10s %14s %14s %8s %12s\n' mode "quillon (ms)" "baseline (ms)" ratio "peak (MB)"

status=0
for mode in unsorted /S /SD; do
  case $mode in
    unsorted) q="'$quillon' bench.ctl out.mec '%N %D'"
              b="awk -v bydesc=0 '$extract' bench.ctl > base.txt" ;;
    /S)       q="'$quillon' bench.ctl out.mec /S '%N %D'"
              b="awk -v bydesc=0 '$extract' bench.ctl | sort -f -t '	' -k1,1 > base.txt" ;;
    /SD)      q="'$quillon' bench.ctl out.mec /SD '%N %D'"
              b="awk -v bydesc=1 '$extract' bench.ctl | sort -f -t '	' -k1,1 > base.txt" ;;
  esac
  tq=$(best_time "$q")
  tb=$(best_time "$b")
  kb=$(peak_kb "$q")
  lines=$(($(tr -cd '\n' < out.mec | wc -c)))
  [ "$lines" -eq "$areas" ] || { echo "quillon listed $lines areas, not $areas" >&2; status=1; }
  ratio=$(awk -v b="$tb" -v q="$tq" 'BEGIN { printf "%.2f", b / q }')
  printf '%-10s %14.1f %14.1f %7sx %12.1f\n' "$mode" "$(awk -v t="$tq" 'BEGIN{print t/1000}')" \
    "$(awk -v t="$tb" 'BEGIN{print t/1000}')" "$ratio" "$(awk -v k="$kb" 'BEGIN{print k/1024}')"
  awk -v b="$tb" -v q="$tq" 'BEGIN { exit !(q < b) }' || { echo "  quillon is not faster than the baseline" >&2; status=1; }
  [ "$kb" -lt $((20 * 1024)) ] || { echo "  peak memory is 20 MB or more" >&2; status=1; }
done
echo
echo "ratio = baseline time / quillon time (above 1: quillon is faster)"
exit $status
