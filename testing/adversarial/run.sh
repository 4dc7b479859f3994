#!/usr/bin/env bash
# The adversarial round: the real cordwain against signals at random moments, SIGKILL,
# links and odd files at the names it takes, two runs at once and a full disk. Each case
# prints PASS or FAIL with what it saw; the last line is "N passed, M failed", and the
# exit status is 0 only when nothing failed.
#
#   run.sh CORDWAIN [QUILLON]
#
# ADVERSARIAL_SEED repeats a round's random moments (the seed used is printed first);
# ADVERSARIAL_AREAS sets the size of the CD (1500 areas by default). Cases that need
# root (a small tmpfs for the full disk) say SKIP without it.
#
# Adding cases: write a function `case_NAME` that returns 0 when the case holds and
# prints what it saw otherwise, and add its name to CASES (one function may also run
# several trials through `trial NAME COMMAND...`).
set -u

CORDWAIN=${1:?usage: run.sh CORDWAIN [QUILLON]}
QUILLON=${2:-}
AREAS=${ADVERSARIAL_AREAS:-1500}
SEED=${ADVERSARIAL_SEED:-$$}
RANDOM=$SEED
echo "adversarial round: seed $SEED, $AREAS areas"

W=$(mktemp -d "${TMPDIR:-/tmp}/cw-adversarial.XXXXXX")
cleanup() {
  local m
  # A tmpfs left mounted by a trial that was itself cut short.
  for m in "$W"/full-*; do mountpoint -q "$m" 2> /dev/null && umount "$m"; done
  rm -rf "$W"
}
trap cleanup EXIT
trap "exit 130" INT TERM HUP

passed=0
failed=0
skipped=0

# trial NAME COMMAND...: runs one check and counts it.
trial() {
  local name=$1
  shift
  local why
  why=$("$@" 2>&1)
  local rc=$?
  if [[ $rc -eq 0 ]]; then
    passed=$((passed + 1))
    echo "PASS $name"
  elif [[ $rc -eq 77 ]]; then
    skipped=$((skipped + 1))
    echo "SKIP $name: $why"
  else
    failed=$((failed + 1))
    echo "FAIL $name: $why"
  fi
}

# --- the fixtures -----------------------------------------------------------------------

# A CD of $AREAS directories, each with a list of two files; its descriptions carry
# `mark`, so that the outputs of the old and the new CD differ in every file.
make_cd() {
  local dir=$1 mark=$2 i
  mkdir -p "$dir"
  : > "$dir/winpower.cfg"
  for ((i = 1; i <= AREAS; i++)); do
    mkdir -p "$dir/d$i"
    printf 'A%d.ZIP  %s file %d\r\nB%d.ZIP  %s other\r\n' "$i" "$mark" "$i" "$i" "$mark" > "$dir/d$i/files.bbs"
    printf 'D%d,%s area %d\r\n' "$i" "$mark" "$i" >> "$dir/winpower.cfg"
  done
}

# The answers: the old run is Maximus 2.xx with both control files, the tree's side
# files and the area list; the new run is 3.xx with one control file. They share few
# names, so that a mix of the two shows at once.
OLD_ANSWERS='2\nD:\n4\nY\n\nY\nY\nN\nN\n3\nOld CD\nE:\\CDROM\nCD\n3\n1\nNormal\nY\nY\nY\n\nY\n'
NEW_ANSWERS='3\nD:\n4\nY\n\nY\nY\nN\nN\nNew CD\nE:\\CDROM\nCD\n3\n1\nNormal\nY\nY\nN\n\nY\n'
printf "$OLD_ANSWERS" > "$W/old.answers"
printf "$NEW_ANSWERS" > "$W/new.answers"

make_cd "$W/cd-old" Old
make_cd "$W/cd-new" New
mkdir -p "$W/tmp"

# run_cordwain E_ROOT CD ANSWERS [PREFIX...]: one run with drive E at E_ROOT; console in $W/console.
run_cordwain() {
  local eroot=$1 cd=$2 answers=$3
  shift 3
  env DOS_DRIVE_D="$cd" DOS_DRIVE_E="$eroot" TEMP="$W/tmp" TZ=UTC SOURCE_DATE_EPOCH=857570820 \
    "$@" "$CORDWAIN" < "$answers" > "$W/console" 2>&1
}

# run_limited E_ROOT CD ANSWERS BLOCKS: one run under a limit on the size of the files it
# writes (`ulimit -f`, SIGXFSZ ignored: a full disk to the program); the console goes
# through a pipe, which the limit does not touch.
run_limited() {
  local eroot=$1 cd=$2 answers=$3 blocks=$4
  env DOS_DRIVE_D="$cd" DOS_DRIVE_E="$eroot" TEMP="$W/tmp" TZ=UTC SOURCE_DATE_EPOCH=857570820 BLOCKS="$blocks" \
    sh -c 'trap "" XFSZ; ulimit -f "$BLOCKS" && exec "$0"' "$CORDWAIN" < "$answers" 2>&1 | cat > "$W/console"
  return "${PIPESTATUS[0]}"
}

# The two snapshots: what the old run leaves, and what the new run leaves over it.
mkdir -p "$W/e"
run_cordwain "$W/e" "$W/cd-old" "$W/old.answers" || { echo "FAIL setup: the old run: $(tail -c 300 "$W/console")"; exit 1; }
cp -a "$W/e/CDROM" "$W/old"
run_cordwain "$W/e" "$W/cd-new" "$W/new.answers" || { echo "FAIL setup: the new run: $(tail -c 300 "$W/console")"; exit 1; }
cp -a "$W/e/CDROM" "$W/new"
# The length of a run over the old outputs: the shortest of three.
RUN_NS=0
for _ in 1 2 3; do
  rm -rf "$W/e/CDROM" && cp -a "$W/old" "$W/e/CDROM"
  start=$(date +%s%N)
  run_cordwain "$W/e" "$W/cd-new" "$W/new.answers"
  took=$(($(date +%s%N) - start))
  ((RUN_NS == 0 || took < RUN_NS)) && RUN_NS=$took
done
if diff -rq "$W/old" "$W/new" > /dev/null; then echo "FAIL setup: the two runs wrote the same"; exit 1; fi
echo "a run over the old outputs takes $((RUN_NS / 1000000)) ms"

restore_old() {
  rm -rf "$W/e/CDROM"
  cp -a "$W/old" "$W/e/CDROM"
}

# whole_set DIR: DIR holds exactly the old or exactly the new outputs, and nothing of
# a run besides (no temporary file, no commit record, no lock file); says which.
whole_set() {
  local dir=$1
  local extra
  extra=$(cd "$dir" && ls -A | grep -E '^\.cordwain-|^CORDWAIN\.LCK$')
  if [[ -n $extra ]]; then
    echo "left behind: $(echo "$extra" | head -3 | tr '\n' ' ')($(echo "$extra" | wc -l) files)"
    return 1
  fi
  if diff -rq "$W/old" "$dir" > /dev/null; then echo old; return 0; fi
  if diff -rq "$W/new" "$dir" > /dev/null; then echo new; return 0; fi
  local olds news
  olds=$(cd "$dir" && for f in *; do cmp -s "$f" "$W/old/$f" && echo "$f"; done | wc -l)
  news=$(cd "$dir" && for f in *; do cmp -s "$f" "$W/new/$f" && echo "$f"; done | wc -l)
  echo "a mixed set: $olds old, $news new of $(ls "$dir" | wc -l) files"
  return 1
}

# --- signals ----------------------------------------------------------------------------

SIGNALS=(INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU PIPE)

# A delay in seconds at a random point of a run (a third of them near its end, where
# the commit is).
random_delay() {
  local ns
  if ((RANDOM % 3 == 0)); then
    ns=$((RUN_NS * (80 + RANDOM % 30) / 100))
  else
    ns=$((RUN_NS * (RANDOM % 110) / 100))
  fi
  printf '%d.%09d' $((ns / 1000000000)) $((ns % 1000000000))
}

# signal_trial SIG: the new run over the old outputs, sent SIG at a random moment.
signal_trial() {
  local sig=$1 delay pid status set
  restore_old
  delay=$(random_delay)
  env DOS_DRIVE_D="$W/cd-new" DOS_DRIVE_E="$W/e" TEMP="$W/tmp" TZ=UTC SOURCE_DATE_EPOCH=857570820 \
    "$CORDWAIN" < "$W/new.answers" > /dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  if [[ $sig == KILL ]]; then
    # The next run's start finishes or drops what the killed one left; it then stops at
    # its first write (a limit of one block), before it could commit anything itself.
    run_limited "$W/e" "$W/cd-new" "$W/new.answers" 1
    local next=$?
    if [[ $next -ne 101 ]]; then echo "the next run ended with $next: $(tail -c 200 "$W/console")"; return 1; fi
  fi
  set=$(whole_set "$W/e/CDROM") || { echo "SIG$sig after ${delay}s (status $status): $set"; return 1; }
  if [[ -n $(ls -A "$W/tmp") ]]; then echo "SIG$sig after ${delay}s: TEMP holds $(ls -A "$W/tmp")"; return 1; fi
  local when=ended
  ((status > 128)) && when=stopped
  echo "SIG$sig after ${delay}s, $when: $set" >> "$W/signal.log"
  return 0
}

case_random_signals() {
  local i sig
  for ((i = 1; i <= 50; i++)); do
    sig=${SIGNALS[RANDOM % ${#SIGNALS[@]}]}
    trial "signal $i (SIG$sig)" signal_trial "$sig"
  done
}

case_sigkill() {
  local i
  for ((i = 1; i <= 25; i++)); do trial "SIGKILL $i, then the next run's start" signal_trial KILL; done
}

# --- links and odd files at the names cordwain takes -------------------------------------

# lock_name_trial WHAT EXPECTED: WHAT planted at CORDWAIN.LCK; the run's exit code must be
# EXPECTED, a victim outside the output directory stays, and the earlier outputs stay.
lock_name_trial() {
  local what=$1 expected=$2 lock="$W/e/CDROM/CORDWAIN.LCK" rc
  restore_old
  printf 'the sysop file\n' > "$W/victim"
  case $what in
    hardlink) ln "$W/victim" "$lock" ;;
    symlink) ln -s "$W/victim" "$lock" ;;
    dangling) ln -s "$W/nothing-here" "$lock" ;;
    directory) mkdir "$lock" ;;
    fifo) mkfifo "$lock" ;;
    readonly) printf 'keep\n' > "$lock"; chmod 444 "$lock" ;;
    killed) printf '999999\n' > "$lock" ;;
  esac
  run_cordwain "$W/e" "$W/cd-new" "$W/new.answers"
  rc=$?
  [[ $rc -eq $expected ]] || { echo "exit $rc, not $expected: $(tail -c 200 "$W/console")"; return 1; }
  [[ $(cat "$W/victim") == "the sysop file" ]] || { echo "the victim was written"; return 1; }
  [[ ! -e "$W/nothing-here" ]] || { echo "the dangling link's target was made"; return 1; }
  if [[ $expected -eq 0 ]]; then
    [[ ! -e $lock ]] || { echo "the lock file stays"; return 1; }
    diff -rq "$W/new" "$W/e/CDROM" > /dev/null || { echo "not the new outputs"; return 1; }
  else
    rm -rf "$lock"
    diff -rq "$W/old" "$W/e/CDROM" > /dev/null || { echo "the earlier outputs changed"; return 1; }
  fi
}

# record_link_trial NAME: a link to a victim at the outputs record or the commit record.
record_link_trial() {
  local name=$1 rc
  restore_old
  printf 'FILEAREA.Off\tremoved\n' > "$W/victim"
  rm -f "$W/e/CDROM/$name"
  ln -s "$W/victim" "$W/e/CDROM/$name"
  run_cordwain "$W/e" "$W/cd-new" "$W/new.answers"
  rc=$?
  [[ $rc -eq 0 ]] || { echo "exit $rc: $(tail -c 200 "$W/console")"; return 1; }
  [[ $(cat "$W/victim") == $'FILEAREA.Off\tremoved' ]] || { echo "the victim was written"; return 1; }
  [[ ! -L "$W/e/CDROM/$name" ]] || { echo "$name is still the link"; return 1; }
  local f
  for f in $(ls "$W/new"); do cmp -s "$W/new/$f" "$W/e/CDROM/$f" || { echo "$f is not the new run's"; return 1; }; done
  if [[ $name == CORDWAIN.OUT ]]; then
    # A link off the drive is no record: the earlier files are named, and kept.
    grep -q "Left in E:\\\\CDROM\\\\ from an earlier run that kept no record of its files: Bar.DAT, CD.MEC, FILEAREA.Off, FileArea.On" \
      "$W/console" || { echo "no line of the files left: $(tail -c 300 "$W/console")"; return 1; }
  else
    local set
    set=$(whole_set "$W/e/CDROM") && [[ $set == new ]] || { echo "$set"; return 1; }
  fi
}

case_links() {
  trial "hard link at CORDWAIN.LCK" lock_name_trial hardlink 5
  trial "symbolic link at CORDWAIN.LCK" lock_name_trial symlink 5
  trial "dangling link at CORDWAIN.LCK" lock_name_trial dangling 5
  trial "directory at CORDWAIN.LCK" lock_name_trial directory 5
  trial "FIFO at CORDWAIN.LCK" lock_name_trial fifo 5
  trial "read-only file at CORDWAIN.LCK" lock_name_trial readonly 5
  trial "a killed run's CORDWAIN.LCK is taken over" lock_name_trial killed 0
  trial "link at CORDWAIN.OUT" record_link_trial CORDWAIN.OUT
  trial "link at the commit record" record_link_trial .cordwain-commit
}

# --- two runs at once ----------------------------------------------------------------------

race_trial() {
  local a b ra rb set
  restore_old
  env DOS_DRIVE_D="$W/cd-new" DOS_DRIVE_E="$W/e" TEMP="$W/tmp" TZ=UTC SOURCE_DATE_EPOCH=857570820 \
    "$CORDWAIN" < "$W/new.answers" > "$W/race-a" 2>&1 &
  a=$!
  env DOS_DRIVE_D="$W/cd-new" DOS_DRIVE_E="$W/e" TEMP="$W/tmp" TZ=UTC SOURCE_DATE_EPOCH=857570820 \
    "$CORDWAIN" < "$W/new.answers" > "$W/race-b" 2>&1 &
  b=$!
  wait "$a"; ra=$?
  wait "$b"; rb=$?
  # Both may finish when one was done before the other started; never a third outcome.
  if ! { [[ $ra -eq 0 && ($rb -eq 0 || $rb -eq 33) ]] || [[ $rb -eq 0 && $ra -eq 33 ]]; }; then
    echo "exit codes $ra and $rb"
    return 1
  fi
  set=$(whole_set "$W/e/CDROM") && [[ $set == new ]] || { echo "$set"; return 1; }
  if [[ $ra -eq 33 ]] && ! grep -q "another run of cordwain (process [0-9]*) is writing into" "$W/race-a"; then
    echo "the stopped run's line: $(tail -c 200 "$W/race-a")"
    return 1
  fi
}

case_races() {
  local i
  for ((i = 1; i <= 10; i++)); do trial "two runs at once $i" race_trial; done
}

# --- a full disk --------------------------------------------------------------------------

# full_disk_trial KB: the output directory on a tmpfs of KB kilobytes that holds the old
# outputs; the new run either fits or stops with 101, and leaves one whole set. The
# trial runs in a subshell (`trial`), so it unmounts its tmpfs itself, however it ends.
full_disk_trial() {
  local kb=$1 mnt="$W/full-$1" rc
  mkdir -p "$mnt"
  if ! mount -t tmpfs -o "size=${kb}k" tmpfs "$mnt" 2> /dev/null; then
    echo "no tmpfs can be mounted here (root is needed)"
    return 77
  fi
  full_disk_check "$kb" "$mnt"
  rc=$?
  umount "$mnt"
  return $rc
}

full_disk_check() {
  local kb=$1 mnt=$2 rc set
  cp -a "$W/old" "$mnt/CDROM" 2> /dev/null || { echo "the old outputs do not fit in ${kb} KB"; return 1; }
  run_cordwain "$mnt" "$W/cd-new" "$W/new.answers"
  rc=$?
  set=$(whole_set "$mnt/CDROM") || { echo "exit $rc: $set"; return 1; }
  if [[ $rc -eq 101 ]]; then
    [[ $set == old ]] || { echo "exit 101 but the $set outputs"; return 1; }
    grep -q '\.cordwain-' "$W/console" && { echo "the failure names a temporary file: $(tail -c 200 "$W/console")"; return 1; }
    grep -q 'cordwain: cannot [a-z]* E:\\CDROM\\' "$W/console" || { echo "no line names the output: $(tail -c 200 "$W/console")"; return 1; }
  elif [[ $rc -eq 0 ]]; then
    [[ $set == new ]] || { echo "exit 0 but the $set outputs"; return 1; }
  else
    echo "exit $rc: $(tail -c 200 "$W/console")"
    return 1
  fi
}

case_full_disk() {
  local old_kb new_kb step kb
  old_kb=$(du -sk "$W/old" | cut -f1)
  new_kb=$(du -sk --apparent-size "$W/new" | cut -f1)
  for step in 1 3 5 7 9 11; do
    kb=$((old_kb + 64 + new_kb * step / 12))
    trial "full disk at ${kb} KB" full_disk_trial "$kb"
  done
}

ulimit_zero_trial() {
  local rc
  restore_old
  run_limited "$W/e" "$W/cd-new" "$W/new.answers" 0
  rc=$?
  [[ $rc -eq 101 ]] || { echo "exit $rc: $(tail -c 200 "$W/console")"; return 1; }
  local set
  set=$(whole_set "$W/e/CDROM") && [[ $set == old ]] || { echo "$set"; return 1; }
}

case_file_size_limit() {
  trial "ulimit -f 0 leaves no lock file" ulimit_zero_trial
}

# --- files left behind -------------------------------------------------------------------

# A built list whose copy cannot be made: the run stops, and TEMP holds no scratch file.
scratch_trial() {
  local cd="$W/cd-built" rc
  rm -rf "$cd" "$W/e/CDROM"
  mkdir -p "$cd/one" "$cd/two" "$W/e/CDROM/002.BBS"
  printf 'A.ZIP  a\r\n' > "$cd/one/files.bbs"
  printf 'x' > "$cd/two/b.zip"
  printf 'ONE,First\r\nTWO,Built\r\n' > "$cd/winpower.cfg"
  printf '3\nD:\n4\nY\n\nY\nY\nN\nY\nBuilt\nE:\\CDROM\nCD\n3\n1\nNormal\nY\nY\nN\n\nY\n' > "$W/built.answers"
  run_cordwain "$W/e" "$cd" "$W/built.answers"
  rc=$?
  [[ $rc -ne 0 ]] || { echo "the run did not stop"; return 1; }
  grep -q "Building File List" "$W/console" || { echo "no list was built: $(tail -c 200 "$W/console")"; return 1; }
  [[ -z $(ls -A "$W/tmp") ]] || { echo "TEMP holds $(ls -A "$W/tmp")"; return 1; }
  [[ -z $(cd "$W/e/CDROM" && ls -A | grep -E '^\.cordwain-|CORDWAIN\.LCK') ]] || { echo "files left: $(ls -A "$W/e/CDROM")"; return 1; }
}

# A killed run's temporary files are removed by the next run once it holds the lock.
dead_temporaries_trial() {
  restore_old
  local i
  for i in 0 1 2 3; do printf 'staged' > "$W/e/CDROM/.cordwain-0000000$i.tmp"; done
  run_cordwain "$W/e" "$W/cd-new" "$W/new.answers" || { echo "exit $?: $(tail -c 200 "$W/console")"; return 1; }
  local set
  set=$(whole_set "$W/e/CDROM") && [[ $set == new ]] || { echo "$set"; return 1; }
}

case_left_behind() {
  trial "scratch file when a built list's copy cannot be made" scratch_trial
  trial "a killed run's temporary files" dead_temporaries_trial
}

CASES=(random_signals sigkill links races full_disk file_size_limit left_behind)
for c in "${CASES[@]}"; do "case_$c"; done
if [[ -s "$W/signal.log" ]]; then
  echo "signals: $(grep -c ', stopped:' "$W/signal.log") stopped a run, $(grep -c ', ended:' "$W/signal.log") came after its end;" \
    "$(grep -c ', stopped: old$' "$W/signal.log") stopped runs left the old outputs, $(grep -c ', stopped: new$' "$W/signal.log") the new"
fi
[[ $skipped -gt 0 ]] && echo "$skipped skipped"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
