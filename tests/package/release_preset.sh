#!/usr/bin/env bash
# The README's first command: the release preset configures without ever
# looking for GoogleTest (a find_package(GTest) would hit the trap below),
# builds the tool, and a plain `cmake --install` puts it in place stripped,
# hardened and working.
# release_preset.sh CMAKE SOURCE_DIR SCRATCH REFERENCE_BINARY
set -euo pipefail
cmake=$1 source_dir=$2 scratch=$3 reference=$4
. "$(dirname "$0")/installed_binary.sh"
[ -z "${TOMESCAN_SKIP:-}" ] || { echo "SKIP: $TOMESCAN_SKIP"; exit 77; }

for tool in ninja readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$scratch"
mkdir -p "$scratch/trap"
for file in FindGTest.cmake GTestConfig.cmake; do
  echo 'message(FATAL_ERROR "the release preset looked for GoogleTest")' >"$scratch/trap/$file"
done
build=$scratch/build
"$cmake" -S "$source_dir" --preset release -B "$build" -DCMAKE_MODULE_PATH="$scratch/trap" \
  -DGTest_DIR="$scratch/trap" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "the release preset did not configure"; }
"$cmake" --build "$build" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log" >&2; fail "the release preset did not build"; }
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

[[ "$(readelf -S "$prefix/bin/tomescan")" != *.symtab* ]] ||
  fail "the installed binary is not stripped"
check_installed_binary "$prefix/bin/tomescan" "$reference" "$source_dir" "$scratch"
check_hardening "$prefix/bin/tomescan" "$build" "$scratch"
echo "release_preset: ok"
