#!/usr/bin/env bash
# Makes examples/cd.iso, the sample CD of examples/cd/ as a CD image (ISO 9660 with Rock
# Ridge and Joliet names), with xorriso (Debian package xorriso):
#   examples/make-cd-image.sh
# SOURCE_DATE_EPOCH fixes the volume's dates, so the same tree gives the same bytes; the
# files keep their own dates unless FILE_DATE (a date `touch -d` reads) sets them all.
set -euo pipefail
cd "$(dirname "$0")"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-852076800}  # 1 January 1997 00:00 UTC
tree=cd
if [ -n "${FILE_DATE:-}" ]; then
  tree=$(mktemp -d)/cd
  trap 'rm -rf "$(dirname "$tree")"' EXIT
  cp -r cd "$tree"
  find "$tree" -exec touch -h -d "$FILE_DATE" {} +
fi
xorriso -as mkisofs -quiet -no-pad -R -J -V HOBBES_SAMPLE -o cd.iso "$tree" 2>/dev/null
