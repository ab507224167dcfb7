#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file in
# src/, using the compile commands of a configured build directory.  Any
# finding fails the run.
#
#   tools/tidy.sh [BUILD_DIR]      (default: build, as made by `cmake --preset default`)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}

command -v "$tidy" >/dev/null || { echo "tidy.sh: $tidy is not installed" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || {
  echo "tidy.sh: no $build/compile_commands.json; configure first: cmake --preset default" >&2
  exit 2
}

# Each file's findings are printed whole, so that parallel runs do not mix;
# the count of warnings in system headers that clang-tidy hides is left out.
if find src -name '*.cpp' -print0 | sort -z |
  xargs -0 -n 1 -P "$(nproc)" sh -c '
    out=$("$0" -p "$1" --quiet --warnings-as-errors="*" "$2" 2>&1)
    status=$?
    out=$(printf "%s\n" "$out" | grep -v "^[0-9]* warnings\? generated\.$")
    [ -z "$out" ] || printf "%s\n" "$out"
    exit $status' "$tidy" "$build"; then
  echo "tidy.sh: no findings"
else
  echo "tidy.sh: findings above" >&2
  exit 1
fi
