#!/usr/bin/env bash
# The tools checked against Blender on glTF scenes Blender made.
#
#   tests/gltf/run.sh TOOLHOST OUT
#
# Blender makes the scenes into OUT/blender and does its own operations on
# them (make_scenes.py); then each case's scenario runs on them through
# TOOLHOST, which saves into OUT/ours, and Blender reads those back and
# compares (check.py). Two Blender runs in all, each given 10 minutes at
# most (they take seconds). Prints the comparison tables; Blender's own
# chatter is kept in OUT/blender-*.log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
toolhost="$(realpath "$1")"
out="$2"
mkdir -p "$out"
out="$(realpath "$out")"
rm -rf "$out/blender" "$out/ours"

# Runs a script of ours in Blender, its output into a log; prints the log's
# end when the script fails.
in_blender() {
  local script=$1 log=$2
  shift 2
  if ! timeout 600 blender -b --factory-startup --python-exit-code 1 --python "$here/$script" -- "$@" >"$log" 2>&1; then
    echo "tests/gltf/$script failed in Blender; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}

in_blender make_scenes.py "$out/blender-make.log" "$out/blender"
grep '^made ' "$out/blender-make.log"
if timeout 600 blender -b --factory-startup --python-exit-code 1 --python "$here/check.py" -- "$toolhost" "$out" \
    >"$out/blender-check.log" 2>&1; then
  sed -n '/^| the host.s view/,/^Blender agrees/p' "$out/blender-check.log"
  exit 0
fi
if grep -q '^| the host.s view' "$out/blender-check.log"; then
  sed -n '/^| the host.s view/,$p' "$out/blender-check.log" | grep -v '^Blender quit'
else
  echo "tests/gltf/check.py failed in Blender; the end of $out/blender-check.log:"
  tail -n 40 "$out/blender-check.log"
fi
exit 1
