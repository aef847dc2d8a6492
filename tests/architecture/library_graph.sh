#!/bin/bash
# library_graph.sh SOURCE_DIR: the host's libraries depend one way. Asks
# CMake for its target graph (cmake --graphviz, on a configure of its own),
# keeps the edges between the host's libraries, and fails when they hold a
# cycle or differ from the graph docs/architecture.md draws.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

libraries='toolhost studio guide_maker validator replay gltf process host pe_runner pe_image module_descriptor host_interface'
is_library() { [[ " $libraries " == *" $1 "* ]]; }

cmake -S "$source_dir" -B "$work/build" -DKELZU_BUILD_TESTS=OFF -DKELZU_BUILD_BENCH=OFF \
      --graphviz="$work/graph.dot" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

# Each edge is written with a comment naming both ends: "// a -> b".
actual=$(sed -n 's|.*// \([A-Za-z0-9_]*\) -> \([A-Za-z0-9_]*\)$|\1 \2|p' "$work/graph.dot" |
  while read -r from to; do
    if is_library "$from" && is_library "$to"; then echo "$from $to"; fi
  done | sort -u)

if ! tsort <<<"$actual" >/dev/null 2>"$work/tsort.log"; then
  echo "the host's libraries depend on each other in a cycle:" >&2
  cat "$work/tsort.log" >&2
  exit 1
fi

# docs/architecture.md lists the same edges, one "a --> b" a line.
drawn=$(sed -n 's/^ *\([A-Za-z0-9_]*\) --> \([A-Za-z0-9_]*\)$/\1 \2/p' "$source_dir/docs/architecture.md" | sort -u)
if [[ "$actual" != "$drawn" ]]; then
  echo "docs/architecture.md draws another graph than CMake's:" >&2
  diff <(echo "$drawn") <(echo "$actual") | sed -n 's/^</  drawn only:/p; s/^>/  built only:/p' >&2 || true
  exit 1
fi
echo "$(wc -l <<<"$actual") edges, no cycle, as drawn"
