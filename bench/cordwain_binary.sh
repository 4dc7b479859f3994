# Sourced by the cordwain benches: sets `cordwain` to the program named by the first
# argument, else the demo preset's Release build, building that when it is missing;
# `enter_work_dir NAME` makes a scratch directory, removed on exit, and works in it.
here=$(cd "$(dirname "$0")/.." && pwd)
cordwain=$(realpath -m "${1:-$here/build/demo/generator/cordwain}")
if [ ! -x "$cordwain" ]; then
  echo "Building cordwain (demo preset, Release) ..."
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target cordwain cordwain_font >/dev/null
  cordwain=$here/build/demo/generator/cordwain
fi

enter_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  export LC_ALL=C
}
