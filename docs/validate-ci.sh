#!/usr/bin/env bash
# validate-ci.sh: a CI job that validates tool module files with toolhost
# and keeps its reports.
#
#   docs/validate-ci.sh [--level N] [--out FOLDER] MODULE.p...
#
# Installs the Debian packages the host needs, builds toolhost (the 32-bit
# host, run under qemu-i386, when a module is a 32-bit Windows file), then
# validates each module at the level (default 5) and writes FOLDER/NAME.xml
# (JUnit), FOLDER/NAME.json and FOLDER/NAME.txt (default folder
# validate-reports). Exits with the worst status: 0 all passed, 1 a check
# failed, 2 a module file or an option was refused.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

level=5
out=validate-reports
modules=()
while [ $# -gt 0 ]; do
  case $1 in
    --level) level=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -*) echo "validate-ci.sh: unknown option $1" >&2; exit 2 ;;
    *) modules+=("$(realpath "$1")"); shift ;;
  esac
done
[ ${#modules[@]} -gt 0 ] || { echo "validate-ci.sh: name at least one module file" >&2; exit 2; }

# A 32-bit Windows module: "MZ", and at the PE header's optional header the
# magic 0x10b.
is_pe32() {
  [ "$(head -c 2 "$1")" = "MZ" ] || return 1
  local at magic
  at=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  magic=$(od -An -t x2 -j $((at + 24)) -N 2 "$1" | tr -d ' ')
  [ "$magic" = "010b" ]
}

preset=ci
for m in "${modules[@]}"; do is_pe32 "$m" && preset=i386; done
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev libxml2-utils)
[ $preset = i386 ] && packages+=(g++-multilib qemu-user googletest)
need_packages "${packages[@]}"

cmake --preset $preset >/dev/null
cmake --build --preset $preset -j "$(nproc)" --target toolhost
toolhost=(build/$preset/host/toolhost/toolhost)
[ $preset = i386 ] && toolhost=(qemu-i386 "${toolhost[@]}")

mkdir -p "$out"
worst=0
for m in "${modules[@]}"; do
  name=$(basename "$m" .p)
  status=0
  "${toolhost[@]}" validate "$m" --level "$level" \
    --report "junit=$out/$name.xml" --report "json=$out/$name.json" >"$out/$name.txt" || status=$?
  tail -n 1 "$out/$name.txt"
  [ $status -gt $worst ] && worst=$status
done
exit $worst
