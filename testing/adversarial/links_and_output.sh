#!/usr/bin/env bash
# The adversarial round's link and output cases: a CD's list swapped between a real list
# and a link to a host file while cordwain and quillon read it, many runs (none may copy
# the host file), and quillon's output on a full disk and under a file-size limit (the
# earlier output must stay as it was, with no temporary file beside it). Each case prints
# PASS or FAIL with what it saw; the last line is "N passed, M failed", and the exit
# status is 0 only when nothing failed.
#
#   links_and_output.sh CORDWAIN QUILLON
#
# ADVERSARIAL_RUNS sets the runs of each race (200 by default). The full disk is a small
# tmpfs when one can be mounted (root), else `ulimit -f` stands in for it.
set -u

CORDWAIN=${1:?usage: links_and_output.sh CORDWAIN QUILLON}
QUILLON=${2:?usage: links_and_output.sh CORDWAIN QUILLON}
RUNS=${ADVERSARIAL_RUNS:-200}

W=$(mktemp -d "${TMPDIR:-/tmp}/cw-links.XXXXXX")
MOUNTED=()
SWAPPER=
cleanup() {
  local m
  [[ -n $SWAPPER ]] && kill "$SWAPPER" 2> /dev/null && wait "$SWAPPER" 2> /dev/null
  for m in "${MOUNTED[@]}"; do umount "$m" 2> /dev/null; done
  rm -rf "$W"
}
trap cleanup EXIT

passed=0
failed=0

# trial NAME COMMAND...: runs one check and counts it.
trial() {
  local name=$1
  shift
  local why
  why=$("$@" 2>&1)
  if [[ $? -eq 0 ]]; then
    passed=$((passed + 1))
    echo "PASS $name${why:+: $why}"
  else
    failed=$((failed + 1))
    echo "FAIL $name: $why"
  fi
}

# swap_loop TARGET REAL FILE...: swaps each FILE between a hard link of REAL and a
# symbolic link to TARGET, each by a rename, over and over until killed. Perl (Debian's
# perl-base is always there) swaps some hundred thousand times a second, so that the
# moment between a look at a name and its opening is hit often.
swap_loop() {
  exec perl -e '
    my ($target, $real, @files) = @ARGV;
    while (1) {
      for my $f (@files) {
        my $tmp = "$f.swap";
        unlink $tmp; symlink($target, $tmp) and rename($tmp, $f);
        unlink $tmp; link($real, $tmp) and rename($tmp, $f);
      }
    }' "$@"
}

start_swapper() {
  swap_loop "$@" &
  SWAPPER=$!
}

stop_swapper() {
  kill "$SWAPPER" 2> /dev/null
  wait "$SWAPPER" 2> /dev/null
  SWAPPER=
}

# --- cordwain: a list swapped for a link to /etc/passwd --------------------------------

# Forty areas whose lists are all swapped. The lists are copied to the output, where a
# list read through the link would put /etc/passwd into an area's .BBS.
cd_race_trial() {
  local cd="$W/cd" i run copied=0 bad=0 rc files=()
  mkdir -p "$cd" "$W/e" "$W/tmp"
  : > "$cd/winpower.cfg"
  printf 'A.ZIP  A real list\r\n' > "$cd/real.bbs"
  for ((i = 1; i <= 40; i++)); do
    mkdir -p "$cd/d$i"
    cp "$cd/real.bbs" "$cd/d$i/files.bbs"
    files+=("$cd/d$i/files.bbs")
    printf 'D%d,Area %d\r\n' "$i" "$i" >> "$cd/winpower.cfg"
  done
  printf '3\nD:\n4\nY\n\nY\nY\nN\nN\nA CD\nE:\\CDROM\nCD\n3\n1\nNormal\nN\nN\nN\n\nY\n' > "$W/cd.answers"
  start_swapper /etc/passwd "$cd/real.bbs" "${files[@]}"
  for ((run = 1; run <= RUNS; run++)); do
    rm -rf "$W/e/CDROM"
    env DOS_DRIVE_D="$cd" DOS_DRIVE_E="$W/e" TEMP="$W/tmp" TZ=UTC "$CORDWAIN" < "$W/cd.answers" > "$W/console" 2>&1
    rc=$?
    if [[ $rc -ne 0 ]]; then
      echo "run $run: exit $rc: $(tail -c 300 "$W/console")"
      stop_swapper
      return 1
    fi
    if grep -rqs 'root:' "$W/e/CDROM"; then bad=$((bad + 1)); fi
    copied=$((copied + $(grep -ls 'A.ZIP' "$W/e/CDROM"/*.BBS 2> /dev/null | wc -l)))
  done
  stop_swapper
  if [[ $bad -ne 0 ]]; then
    echo "/etc/passwd was copied in $bad of $RUNS runs"
    return 1
  fi
  # The race was run: the real list was copied for some areas, the link refused for others.
  echo "$RUNS runs of 40 areas, the real list copied $copied times, /etc/passwd never"
}

# --- quillon: a control file swapped for a link off the drive ---------------------------

ctl_race_trial() {
  local d="$W/qd" run bad=0 listed=0 rc
  mkdir -p "$d" "$W/outside"
  printf 'FileArea SECRET\r\nACS Sysop\r\nDesc not on the drive\r\nEnd\r\n' > "$W/outside/secret.ctl"
  printf 'FileArea REAL\r\nACS Normal\r\nDesc on the drive\r\nEnd\r\n' > "$d/real.ctl"
  cp "$d/real.ctl" "$d/filearea.ctl"
  start_swapper "$W/outside/secret.ctl" "$d/real.ctl" "$d/filearea.ctl"
  for ((run = 1; run <= RUNS; run++)); do
    rm -f "$W/race.mec"
    env DOS_DRIVE_D="$d" "$QUILLON" 'D:\FILEAREA.CTL' "$W/race.mec" > "$W/console" 2>&1
    rc=$?
    if [[ $rc -ne 0 && $rc -ne 2 ]]; then
      echo "run $run: exit $rc: $(tail -c 300 "$W/console")"
      stop_swapper
      return 1
    fi
    if grep -qs SECRET "$W/race.mec"; then bad=$((bad + 1)); fi
    if grep -qs REAL "$W/race.mec"; then listed=$((listed + 1)); fi
  done
  stop_swapper
  if [[ $bad -ne 0 ]]; then
    echo "the file off the drive was listed in $bad of $RUNS runs"
    return 1
  fi
  echo "$RUNS runs, the real control file listed in $listed, the one off the drive in none"
}

# --- quillon on a full disk and under a file-size limit ---------------------------------

# A control file whose list (some 300 KB) is far larger than the disks below.
big_ctl() {
  local i
  for ((i = 0; i < 6000; i++)); do printf 'FileArea T%d\r\nACS Normal\r\nDesc Area %d\r\nEnd\r\n' "$i" "$i"; done
}

# kept_trial DIR OUTPUT FILE RC: quillon wrote OUTPUT (FILE is where its bytes are, the
# same or a link's target) and ended with RC; the earlier bytes must be there, whole,
# with the mode they had, and no temporary file beside them.
kept_trial() {
  local dir=$1 output=$2 file=$3 rc=$4
  [[ $rc -eq 101 ]] || { echo "exit $rc: $(tail -c 200 "$W/console")"; return 1; }
  cmp -s "$file" "$W/earlier.mec" || { echo "$file is $(stat -c %s "$file") bytes, not the earlier list"; return 1; }
  [[ $(stat -c %a "$file") == 640 ]] || { echo "$file has mode $(stat -c %a "$file")"; return 1; }
  ls -A "$dir" | grep -q '^\.quillon-' && { echo "left behind: $(ls -A "$dir" | grep '^\.quillon-' | head -3)"; return 1; }
  grep -q "quillon: cannot [a-z]* $output (" "$W/console" || { echo "no line names $output: $(tail -c 200 "$W/console")"; return 1; }
  grep -q '\.quillon-' "$W/console" && { echo "the failure names a temporary file"; return 1; }
  return 0
}

earlier_output() {
  printf '[CLS]the earlier list, written by an earlier run\r\n' > "$1"
  chmod 640 "$1"
}

full_disk_trial() {
  local kb=$1 mnt="$W/full-$1" rc
  mkdir -p "$mnt"
  mount -t tmpfs -o "size=${kb}k" tmpfs "$mnt" 2> /dev/null || return 77
  MOUNTED+=("$mnt")
  earlier_output "$mnt/out.mec"
  # Fill the disk but for a little, so that the list runs out of room part-way.
  head -c $(((kb - 24) * 1024)) /dev/zero > "$mnt/filler" 2> /dev/null
  "$QUILLON" "$W/big.ctl" "$mnt/out.mec" > "$W/console" 2>&1
  rc=$?
  kept_trial "$mnt" "$mnt/out.mec" "$mnt/out.mec" "$rc"
  rc=$?
  umount "$mnt" && unset 'MOUNTED[-1]'
  return $rc
}

limit_trial() {
  local blocks=$1 through=$2 rc dir="$W/limit"
  rm -rf "$dir" && mkdir -p "$dir/lists"
  earlier_output "$dir/lists/target.mec"
  local output="$dir/lists/target.mec"
  if [[ $through == link ]]; then
    ln -s lists/target.mec "$dir/link.mec"
    output="$dir/link.mec"
  fi
  sh -c 'ulimit -f "$1" && exec "$2" "$3" "$4"' limit "$blocks" "$QUILLON" "$W/big.ctl" "$output" 2>&1 | cat > "$W/console"
  rc=${PIPESTATUS[0]}
  kept_trial "$dir/lists" "$output" "$dir/lists/target.mec" "$rc" || return 1
  if [[ $through == link ]]; then
    [[ -L "$dir/link.mec" ]] || { echo "the link is gone"; return 1; }
    ls -A "$dir" | grep -q '^\.quillon-' && { echo "a temporary file beside the link"; return 1; }
  fi
  return 0
}

# And when the list fits: it replaces the earlier one, with its mode, the link kept.
fits_trial() {
  local dir="$W/fits" rc
  rm -rf "$dir" && mkdir -p "$dir/lists"
  earlier_output "$dir/lists/target.mec"
  ln -s lists/target.mec "$dir/link.mec"
  "$QUILLON" "$W/big.ctl" "$dir/link.mec" > "$W/console" 2>&1
  rc=$?
  [[ $rc -eq 0 ]] || { echo "exit $rc"; return 1; }
  [[ -L "$dir/link.mec" ]] || { echo "the link is gone"; return 1; }
  grep -q 'T5999' "$dir/lists/target.mec" || { echo "the list was not written"; return 1; }
  [[ $(stat -c %a "$dir/lists/target.mec") == 640 ]] || { echo "mode $(stat -c %a "$dir/lists/target.mec")"; return 1; }
  ls -A "$dir/lists" | grep -q '^\.quillon-' && { echo "left behind"; return 1; }
  return 0
}

earlier_output "$W/earlier.mec"
big_ctl > "$W/big.ctl"

trial "cordwain: files.bbs swapped with a link to /etc/passwd" cd_race_trial
trial "quillon: the control file swapped with a link off the drive" ctl_race_trial
tmpfs=yes
for kb in 64 128 256; do
  why=$(full_disk_trial "$kb" 2>&1)
  rc=$?
  if [[ $rc -eq 77 ]]; then
    tmpfs=no
    break
  fi
  if [[ $rc -eq 0 ]]; then
    passed=$((passed + 1))
    echo "PASS quillon: full disk, a tmpfs of $kb KB"
  else
    failed=$((failed + 1))
    echo "FAIL quillon: full disk, a tmpfs of $kb KB: $why"
  fi
done
[[ $tmpfs == no ]] && echo "(no tmpfs can be mounted here: the file-size limits stand in for the full disk)"
for blocks in 0 8 64; do
  trial "quillon: ulimit -f $blocks" limit_trial "$blocks" file
  trial "quillon: ulimit -f $blocks through a link" limit_trial "$blocks" link
done
trial "quillon: the list fits, through a link" fits_trial

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
