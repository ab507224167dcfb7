#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file in
# src/, using the compile commands of a configured build directory.  Any
# finding fails the run.
#
#   tools/tidy.sh [BUILD_DIR]      (default: build, as made by `cmake --preset default`;
#                                   build-windows for the Windows host's sources)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}

command -v "$tidy" >/dev/null || { echo "tidy.sh: $tidy is not installed" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || {
  echo "tidy.sh: no $build/compile_commands.json; configure first: cmake --preset default" >&2
  exit 2
}

# A source that two libraries compile, the host's and the fake host's, has a
# command for each, and clang-tidy would check it once for every command. The
# fake host's facts are POSIX's (src/platform/host/fake/host_constants.h), so
# one check with the host's own command is enough: the checks read the
# compile commands of one entry a file, the host's where there is one.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
chosen = {}
for entry in entries:
    fake = "_fake.dir/" in entry["command"]
    if entry["file"] not in chosen or (chosen[entry["file"]][0] and not fake):
        chosen[entry["file"]] = (fake, entry)
json.dump([entry for _, entry in chosen.values()], open(sys.argv[2], "w"), indent=1)
PY

# Each file's findings are printed whole, so that parallel runs do not mix;
# the count of warnings in system headers that clang-tidy hides is left out.
# Only the sources that the build compiles are checked: another host's folder
# is checked by that host's build.
compiled() {
  while IFS= read -r -d '' file; do
    grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json" && printf '%s\0' "$file"
  done
}
# A cross build's compiler is not clang's: clang-tidy is told its target and
# where its C++ headers are.
cross_args=
compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -n 1)
case $compiler in
  *-w64-mingw32-*)
    cross_args=--extra-arg=--target=x86_64-w64-mingw32
    for dir in $(echo | "$compiler" -xc++ -E -v - 2>&1 |
      sed -n '/^#include <...> search starts here:/,/^End of search list./p' | grep '^ ' | grep 'c++'); do
      cross_args="$cross_args --extra-arg=-isystem$dir"
    done
    ;;
esac
if find src -name '*.cpp' -print0 | sort -z | compiled |
  xargs -0 -n 1 -P "$(nproc)" sh -c '
    out=$("$0" -p "$1" --quiet --warnings-as-errors="*" $2 "$3" 2>&1)
    status=$?
    out=$(printf "%s\n" "$out" | grep -v "^[0-9]* warnings\? generated\.$")
    [ -z "$out" ] || printf "%s\n" "$out"
    exit $status' "$tidy" "$commands" "$cross_args"; then
  echo "tidy.sh: no findings"
else
  echo "tidy.sh: findings above" >&2
  exit 1
fi
