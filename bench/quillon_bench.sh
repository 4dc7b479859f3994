#!/usr/bin/env bash
# Times quillon on a control file of 16380 file areas (the most its area list holds),
# laid out as cordwain writes one (about 2.3 MB), unsorted, with /S and with /SD, against
# a baseline that does the same extraction with awk (and sort -f for the sorted modes).
#
# The runs are interleaved: each repetition times quillon and the baseline of every
# mode one after the other (in turn quillon first and the baseline first), so that a
# machine busy with other work slows both alike. For each mode it prints the min and
# the median of quillon's time as a fraction of the baseline's (per repetition), and
# fails when any of them is above 0.25 or when quillon's peak resident memory reaches
# 20 MB.
#
#   bench/quillon_bench.sh [path/to/quillon]     (default: the demo preset's build)
#
# Environment: RUNS (repetitions, default 31), AREAS (default 16380), LIMIT (the
# largest fraction allowed, default 0.25), GNU_TIME (the time program that knows -v;
# default /usr/bin/time).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quillon=${1:-$here/build/demo/converter/quillon}
runs=${RUNS:-31}
areas=${AREAS:-16380}
limit=${LIMIT:-0.25}
gnu_time=${GNU_TIME:-/usr/bin/time}

if [ ! -x "$quillon" ]; then
  echo "Building quillon (demo preset, Release) ..."
  (cd "$here" && cmake --preset demo >/dev/null && cmake --build --preset demo --target quillon >/dev/null)
  quillon=$here/build/demo/converter/quillon
fi
# The runs happen in a scratch directory: the program's path must not be relative.
quillon=$(cd "$(dirname "$quillon")" && pwd)/$(basename "$quillon")

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C

# The control file: 3.xx file areas as cordwain writes them, with random tags of 4 to
# 12 characters and descriptions of 3 to 8 words from a small vocabulary (so that many
# share their first words, as real ones do), CR LF line ends.
awk -v n="$areas" 'BEGIN {
  srand(1997);
  letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  nw = split("Utilities Games Programs for OS/2 DOS Windows and the sysop tools archive " \
             "Communications drivers fonts Sound music Graphics viewers editors Text network " \
             "Shareware FidoNet Echo utilities games demos Business Education reference", vocab, " ");
  printf "%% Cordwain 1.0.0\r\n%% Benchmark control file: %d file areas\r\n\r\n", n;
  for (i = 0; i < n; i++) {
    tag = ""; len = 4 + int(rand() * 9);
    for (j = 0; j < len; j++) tag = tag substr(letters, 1 + int(rand() * 62), 1);
    desc = ""; words = 3 + int(rand() * 6);
    for (w = 0; w < words; w++) desc = desc (w ? " " : "") vocab[1 + int(rand() * nw)];
    printf "FileArea %s\r\n   ACS      Normal/%d\r\n   Desc     %s\r\n", tag, i % 10, desc;
    printf "   Download D:\\CD\\DIR%05d\\\r\n   FileList E:\\CDROM\\%05d.BBS\r\n     Type CD\r\n", i, i;
    printf "End FileArea\r\n\r\n";
  }
}' > bench.ctl

# The baseline: the tag and description lines taken out with awk and written as
# "tag<TAB>description" lines (the other way round to sort by description), then
# sorted with sort -f in the C locale (ASCII case folding, as quillon compares).
extract='
  { sub(/\r$/, "") }
  tolower($1) == "filearea" { tag = $0; sub(/^[ \t]*[^ \t]+[ \t]+/, "", tag) }
  tolower($1) == "desc" { desc = $0; sub(/^[ \t]*[^ \t]+[ \t]+/, "", desc) }
  tolower($1) == "end" { if (bydesc) print desc "\t" tag; else print tag "\t" desc }'

run_quillon() {
  case $1 in
    plain) "$quillon" bench.ctl out.mec '%N %D' ;;
    /S) "$quillon" bench.ctl out.mec /S '%N %D' ;;
    /SD) "$quillon" bench.ctl out.mec /SD '%N %D' ;;
  esac
}

run_baseline() {
  case $1 in
    plain) awk -v bydesc=0 "$extract" bench.ctl ;;
    /S) awk -v bydesc=0 "$extract" bench.ctl | sort -f -t '	' -k1,1 ;;
    /SD) awk -v bydesc=1 "$extract" bench.ctl | sort -f -t '	' -k1,1 ;;
  esac
}

# Wall time of one call, in microseconds (EPOCHREALTIME: no process is started to read
# the clock).
elapsed() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

# Peak resident memory of quillon in kilobytes: /usr/bin/time -v, or else a tiny
# wrapper that runs the command and asks getrusage for its peak.
peak_kb() {
  if [ -x "$gnu_time" ]; then
    "$gnu_time" -v "$quillon" bench.ctl out.mec "$@" 2>&1 >/dev/null |
      awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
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
  fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return 0;
}
C
    ${CC:-cc} -O2 -o peak peak.c
  fi
  ./peak "$quillon" bench.ctl out.mec "$@" 2>&1 >/dev/null | tail -1
}

modes=(plain /S /SD)
status=0
for mode in "${modes[@]}"; do
  run_quillon "$mode" >/dev/null
  lines=$(tr -cd '\n' < out.mec | wc -c)
  if [ "$lines" -ne "$areas" ]; then
    echo "quillon $mode listed $lines areas, not $areas" >&2
    status=1
  fi
done

declare -A fractions
for ((r = 0; r < runs; r++)); do
  for mode in "${modes[@]}"; do
    if ((r % 2 == 0)); then
      tq=$(elapsed run_quillon "$mode")
      tb=$(elapsed run_baseline "$mode")
    else
      tb=$(elapsed run_baseline "$mode")
      tq=$(elapsed run_quillon "$mode")
    fi
    fractions[$mode]+="$tq $tb "
  done
done

printf 'quillon: %s\ncontrol file: %d areas, %d bytes; %d interleaved repetitions\n\n' "$quillon" "$areas" \
  "$(wc -c < bench.ctl)" "$runs"
printf '%-6s %12s %12s %12s %12s %10s %10s %10s\n' mode "quillon min" "median" "baseline min" "median" \
  "fraction" "median" "peak (MB)"
for mode in "${modes[@]}"; do
  kb=$(if [ "$mode" = plain ]; then peak_kb '%N %D'; else peak_kb "$mode" '%N %D'; fi)
  # One line per repetition: quillon's time, the baseline's, and their fraction.
  read -r qmin qmed bmin bmed fmin fmed < <(echo "${fractions[$mode]}" | awk '{
      n = 0
      for (i = 1; i < NF; i += 2) { q[n] = $i; b[n] = $(i + 1); f[n] = $i / $(i + 1); n++ }
    }
    function median(a, n,   i, j, t, s) {
      for (i = 0; i < n; i++) s[i] = a[i]
      for (i = 1; i < n; i++) for (j = i; j > 0 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
      return n % 2 ? s[int(n / 2)] : (s[n / 2 - 1] + s[n / 2]) / 2
    }
    function least(a, n,   i, m) { m = a[0]; for (i = 1; i < n; i++) if (a[i] < m) m = a[i]; return m }
    END { printf "%.2f %.2f %.2f %.2f %.3f %.3f\n", least(q, n) / 1000, median(q, n) / 1000,
                                                    least(b, n) / 1000, median(b, n) / 1000, least(f, n), median(f, n) }')
  printf '%-6s %10s ms %9s ms %9s ms %9s ms %10s %10s %10.1f\n' "$mode" "$qmin" "$qmed" "$bmin" "$bmed" "$fmin" "$fmed" \
    "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
  for f in "$fmin" "$fmed"; do
    if awk -v f="$f" -v l="$limit" 'BEGIN { exit !(f > l) }'; then
      echo "  $mode: quillon takes $f of the baseline's time, more than $limit" >&2
      status=1
      break
    fi
  done
  if [ "$kb" -ge $((20 * 1024)) ]; then
    echo "  $mode: peak memory is 20 MB or more" >&2
    status=1
  fi
done
echo
echo "fraction = quillon's time / the baseline's (awk, and sort -f when sorted), per repetition"
exit $status
