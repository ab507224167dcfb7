#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file in
# src/, using the compile commands of a configured build directory.  Any
# finding fails the run.
#
#   tools/tidy.sh [BUILD_DIR] [--host-sources]
#
# BUILD_DIR defaults to build, as made by `cmake --preset default`;
# build-windows checks the Windows host's sources. With --host-sources, only
# the sources that include the host's own folder (src/platform/host/NAME/) are
# checked, as the built tree's dependencies tell: the others are the same code
# with the same headers on every host, checked by the Linux build's run, and
# what differs in them on another target, such as the width of a long, the
# compiler of that build reports as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
only_host=${2:-}
tidy=${CLANG_TIDY:-clang-tidy}

command -v "$tidy" >/dev/null || { echo "tidy.sh: $tidy is not installed" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || {
  echo "tidy.sh: no $build/compile_commands.json; configure first: cmake --preset default" >&2
  exit 2
}
case $only_host in
  "" | --host-sources) ;;
  *) echo "tidy.sh: unknown argument '$only_host'" >&2; exit 2 ;;
esac

# A source that two libraries compile, the host's and the fake host's, has a
# command for each, and clang-tidy would check it once for every command. The
# fake host's facts are POSIX's (src/platform/host/fake/host_constants.h), so
# one check with the host's own command is enough: the checks read the
# compile commands of one entry a file, the host's where there is one.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
deps=
if [ -n "$only_host" ]; then
  deps=$commands/deps
  ninja -C "$build" -t deps >"$deps"
fi
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" "$deps" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
chosen = {}
for entry in entries:
    fake = "_fake.dir/" in entry["command"]
    if entry["file"] not in chosen or (chosen[entry["file"]][0] and not fake):
        chosen[entry["file"]] = (fake, entry)
kept = [entry for _, entry in chosen.values()]
if sys.argv[3]:
    # `ninja -t deps`: an object's line, then one indented line per file it read.
    host_folder = re.compile(r"/src/platform/host/(?!fake/|include/)[^/]+/")
    objects, current = set(), None
    for line in open(sys.argv[3]):
        if not line.startswith(" "):
            current = line.split(":")[0]
        elif current and host_folder.search(line):
            objects.add(current)
    if not objects:
        sys.exit("tidy.sh: the build's dependencies name no host folder; build it first")
    kept = [e for e in kept if re.search(r" -o (\S+)", e["command"]).group(1) in objects]
json.dump(kept, open(sys.argv[2], "w"), indent=1)
PY

# Each file's findings are printed whole, so that parallel runs do not mix;
# the count of warnings in system headers that clang-tidy hides is left out.
# Only the sources that the build compiles are checked: another host's folder
# is checked by that host's build.
compiled() {
  while IFS= read -r -d '' file; do
    if grep -qF "\"file\": \"$PWD/$file\"" "$commands/compile_commands.json"; then
      printf '%s\0' "$file"
    fi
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
