#!/usr/bin/env bash
# The Windows program under Wine writing into a Unix pipe whose reader leaves
# early (`tomescan.exe | head -2`): it ends quietly, with the status a shell
# gives a filter ended by a closed pipe, and says nothing on standard error.
# unix_reader_leaves.sh WINE_RUN WINE_PREFIX TOMESCAN_EXE EXAMPLES_DIR SCRATCH
set -euo pipefail
wine_run=$1 wine_prefix=$2 program=$3 examples=$4 scratch=$5

command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
fail() { echo "unix_reader_leaves: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/guides"
# Ten listings of 300 guides with their credits: far more than the pipe and
# the program's buffer hold, so writes go on after the reader has left.
for i in $(seq 100 399); do cp "$examples/langref.ng" "$scratch/guides/g$i.ng"; done
cd "$scratch"
set +o pipefail
"$wine_run" "$wine_prefix" "$program" /C guides guides guides guides guides guides guides guides \
  guides guides 2>"$scratch/err" | head -2 >"$scratch/out"
status=${PIPESTATUS[0]}
set -o pipefail
[ "$(wc -l <"$scratch/out")" -eq 2 ] || fail "head read no two lines"
[ ! -s "$scratch/err" ] || fail "standard error: $(cat "$scratch/err")"
[ "$status" -eq 141 ] || fail "exit status $status, not 141"
echo "unix_reader_leaves: ok"
