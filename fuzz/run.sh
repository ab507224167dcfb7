#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target for SECONDS each, each on a
# scratch copy of its seed corpus in fuzz/corpus/ (the committed corpus never
# grows). Targets run in batches of at most one per core, each batch sharing
# three quarters of the available memory. Fails when a target fails; the input
# that failed is kept and its path printed.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     SECONDS defaults to 60; CI uses 15
#
# BUILD_DIR (default build-fuzz) is the build directory; FUZZ_JOBS (default:
# the number of cores) the most targets run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOMESCAN_FUZZ=ON -DTOMESCAN_TESTS=OFF -DTOMESCAN_BENCH=OFF -DTOMESCAN_WERROR=ON >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" --target "${targets[@]}"

# A target under the sanitizers grows to some 500 MiB; below 1 GiB each,
# fewer run at once. Above 2 GiB an input is taken for a leak.
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -le "${#targets[@]}" ] || jobs=${#targets[@]}
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
usable_mb=$((available_mb * 3 / 4))
if [ $((usable_mb / jobs)) -lt 1024 ]; then
  jobs=$((usable_mb / 1024))
  [ "$jobs" -ge 1 ] || jobs=1
fi
rss_limit_mb=$((usable_mb / jobs))
[ "$rss_limit_mb" -le 2048 ] || rss_limit_mb=2048
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at once," \
  "at most $rss_limit_mb MiB each ($available_mb MiB available)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomescan-fuzz-XXXXXX")

# Runs one target; its log and any failing input stay in the scratch area.
run_target() {
  local target=$1
  local work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/tmp" "$work/artifacts"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  # Each target sets what it assumes (the locale, its longest input) itself.
  TMPDIR="$work/tmp" "$build/fuzz/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb="$rss_limit_mb" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" >"$work/log" 2>&1
}

# report TARGET PASSED: one line for the target, and what failed.
report() {
  local target=$1 log="$scratch/$1/log"
  if [ "$2" -eq 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "ok    $target: $runs runs in ${seconds}s, $cov"
  else
    failed=1
    echo "FAIL  $target (log: $log)"
    grep -E 'property violated|ERROR|SUMMARY' "$log" | head -5 | sed 's/^/      /' || true
    for input in "$scratch/$target"/artifacts/*; do
      [ -e "$input" ] && echo "      input: $input"
    done
  fi
}

failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    report "${batch[$i]}" "$status"
  done
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing failed; the logs and inputs are in $scratch"
  exit 1
fi
rm -rf "$scratch"
