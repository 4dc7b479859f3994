# Sourced by the cordwain benches: sets `cordwain` to the program named by the first
# argument, else the demo preset's Release build, building that when it is missing.
here=$(cd "$(dirname "$0")/.." && pwd)
cordwain=$(realpath -m "${1:-$here/build/demo/generator/cordwain}")
if [ ! -x "$cordwain" ]; then
  echo "Building cordwain (demo preset, Release) ..."
  cmake --preset demo >/dev/null
  cmake --build --preset demo --target cordwain cordwain_font >/dev/null
  cordwain=$here/build/demo/generator/cordwain
fi
