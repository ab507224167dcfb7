#!/usr/bin/env bash
# Benchmark: tomescan against the system-call floor of a listing.
#
#   bench/run.sh [-r RUNS] [-n "SIZES"] [-d DIR] [-o TOMESCAN] [-l LATENCY [-m "SIZES"] [-R RUNS]]
#
#   -r RUNS     runs of each command per size (default 7)
#   -n SIZES    collection sizes, in guide files (default "1000 10000 100000";
#               "" for none on the local disk)
#   -d DIR      keep the collections in DIR/nSIZE and reuse them on later runs
#               (default: a new temporary directory, removed at the end)
#   -o TOMESCAN another build of tomescan (an earlier one, built apart) to run
#               beside this one, interleaved with it, as `before` and `before /C`
#   -l LATENCY  also list collections through slow storage: a FUSE passthrough
#               (bench/slow_fs.cpp, built when libfuse3 is found) that waits
#               LATENCY (e.g. 1ms, 250us) in every lookup, attribute read,
#               open, read and directory read
#   -m SIZES    collection sizes listed through slow storage (default "1000")
#   -R RUNS     runs of each command per size through slow storage (default 3)
#
# Builds tomescan and the tools of bench/ in Release (build-bench/), makes one
# collection per size, warms the page cache, then runs, alternating, the
# floor, `tomescan DIR`, `tomescan_sequential DIR` (the same program without
# its read-ahead), the floor with /C, `tomescan /C DIR` and `ls -l DIR`, each
# with its output sent to /dev/null. For each size it prints the median wall
# time, the time per listed file, the ratio to the floor and the peak
# resident memory; then the growth from 10,000 to 100,000 files, the write
# calls of a listing into a file and into a pipe, and the system calls per
# file of tomescan beside the floor's. With -o the other build runs in the
# same rounds, so that both meet the same load on the machine. With -l it then mounts the passthrough
# over the collections and runs the same commands through it. For sizes of
# 1000 and more it runs `tomescan /S` over the same guides in a tree of one
# directory per 100 of them, alternating with `tomescan DIR`. Last come the
# targets, side by side from the same run. It prints figures and fails on
# none.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=7
sizes="1000 10000 100000"
keep_dir=""
latency=""
slow_sizes="1000"
slow_runs=3
before=""
while getopts "r:n:d:o:l:m:R:" option; do
  case $option in
    r) runs=$OPTARG ;;
    n) sizes=$OPTARG ;;
    d) keep_dir=$OPTARG ;;
    o) before=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    l) latency=$OPTARG ;;
    m) slow_sizes=$OPTARG ;;
    R) slow_runs=$OPTARG ;;
    *) sed -n '2,19s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$latency" ] || slow_sizes=""

build=$root/build-bench
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
echo "== building in $build (Release)"
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DTOMESCAN_TESTS=OFF -DTOMESCAN_BENCH=ON >/dev/null
targets=(tomescan tomescan_sequential bench_floor bench_make_collection bench_measure)
[ -z "$latency" ] || targets+=(bench_slow_fs)
if ! cmake --build "$build" --target "${targets[@]}" >/dev/null; then
  [ -z "$latency" ] || echo "bench_slow_fs needs libfuse3 (Debian: libfuse3-dev and fuse3)" >&2
  exit 1
fi
tomescan=$build/tomescan
sequential=$build/tomescan_sequential
floor=$build/bench/bench_floor
maker=$build/bench/bench_make_collection
measure=$build/bench/bench_measure
slow_fs=$build/bench/bench_slow_fs

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tsbench.XXXXXX")
mount_point=$scratch/slow
slow_fs_pid=""
clean_up() {
  if [ -n "$slow_fs_pid" ]; then
    fusermount3 -u "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null || true
    wait "$slow_fs_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap clean_up EXIT
if [ -n "$keep_dir" ]; then
  mkdir -p "$keep_dir"
  collections=$(cd "$keep_dir" && pwd)
else
  collections=$scratch/collections
  mkdir "$collections"
fi

echo "== machine: $(nproc) cores, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p')," \
  "kernel $(uname -r), collections on $(df --output=fstype,source "$collections" | tail -1)"

for n in $(tr ' ' '\n' <<<"$sizes $slow_sizes" | grep . | sort -nu); do
  if [ ! -d "$collections/n$n" ]; then
    echo "== making $n guide files in $collections/n$n"
    "$maker" "$collections/n$n" "$n"
  fi
done
# The same guides in a tree of one directory per 100 of them, for /S.
tree_sizes=$(tr ' ' '\n' <<<"$sizes" | awk '$1 >= 1000 && $1 % 1000 == 0')
for n in $tree_sizes; do
  if [ ! -d "$collections/tree$n" ]; then
    echo "== making $n guide files in $((n / 100)) directories in $collections/tree$n"
    "$maker" "$collections/tree$n" "$n" "$((n / 100))"
  fi
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g | tail -1; }

kinds=(floor tomescan sequential floor_c tomescan_c ls)
[ -z "$before" ] || kinds+=(before before_c)
declare -A label=([floor]="floor" [tomescan]="tomescan" [sequential]="sequential" [floor_c]="floor /C"
                  [tomescan_c]="tomescan /C" [ls]="ls -l" [before]="before" [before_c]="before /C")
# Keyed by kind,place,size; the place is "local" or "slow".
declare -A median_time peak_rss

# tomescan takes the directory as C:/... since an argument that starts with
# "/" is an option.
command_of() {  # command_of KIND DIR: sets the array `command`
  case $1 in
    floor) command=("$floor" "$2") ;;
    tomescan) command=("$tomescan" "C:$2") ;;
    floor_c) command=("$floor" /C "$2") ;;
    sequential) command=("$sequential" "C:$2") ;;
    tomescan_c) command=("$tomescan" /C "C:$2") ;;
    ls) command=(ls -l "$2") ;;
    before) command=("$before" "C:$2") ;;
    before_c) command=("$before" /C "C:$2") ;;
  esac
}

# The floor must list what tomescan lists: the same number of lines and the
# same totals line.
check_same_listing() {  # check_same_listing DIR
  "$tomescan" /C "C:$1" >"$scratch/tool.txt" || true
  "$floor" /C "$1" >"$scratch/floor.txt"
  local tool_lines floor_lines tool_totals floor_totals
  tool_lines=$(wc -l <"$scratch/tool.txt")
  floor_lines=$(wc -l <"$scratch/floor.txt")
  tool_totals=$(grep 'bytes in' "$scratch/tool.txt" || true)
  floor_totals=$(grep 'bytes in' "$scratch/floor.txt")
  if [ "$tool_lines" != "$floor_lines" ] || [ "$tool_totals" != "$floor_totals" ]; then
    echo "   warning: tomescan and the floor differ: $tool_lines/$floor_lines lines," \
      "totals '$tool_totals' / '$floor_totals'"
  fi
}

ratio_of() {  # ratio_of A B: A / B with two decimals
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# Runs every kind RUNS times, alternating, on PLACE's collection of each size
# under BASE (BASE/nSIZE), and prints the table of medians.
measure_sizes() {  # measure_sizes PLACE BASE RUNS SIZES
  local place=$1 base=$2 count=$3 n dir kind run seconds kib ratio
  for n in $4; do
    dir=$base/n$n
    echo
    echo "== $n guide files ($(find "$dir" -mindepth 1 -maxdepth 1 | wc -l) entries), $count runs each"
    check_same_listing "$dir"
    if [ "$place" = local ]; then
      for kind in "${kinds[@]}"; do  # warm the cache and the binaries
        command_of "$kind" "$dir"
        "$measure" "${command[@]}" >/dev/null || true
      done
    fi
    declare -A times=() rss=()
    for ((run = 0; run < count; run++)); do
      for kind in "${kinds[@]}"; do
        command_of "$kind" "$dir"
        read -r seconds kib < <("$measure" "${command[@]}" || true)
        times[$kind]+="$seconds "
        rss[$kind]+="$kib "
      done
    done
    printf '   %-12s %12s %12s %10s %12s\n' "" "median ms" "us per file" "/ floor" "peak RSS MiB"
    for kind in "${kinds[@]}"; do
      median_time[$kind,$place,$n]=$(tr ' ' '\n' <<<"${times[$kind]}" | grep . | median)
      peak_rss[$kind,$place,$n]=$(tr ' ' '\n' <<<"${rss[$kind]}" | grep . | maximum)
      ratio=""
      case $kind in
        tomescan | sequential | before) ratio=$(ratio_of "${median_time[$kind,$place,$n]}" "${median_time[floor,$place,$n]}")x ;;
        tomescan_c | before_c) ratio=$(ratio_of "${median_time[$kind,$place,$n]}" "${median_time[floor_c,$place,$n]}")x ;;
      esac
      awk -v name="${label[$kind]}" -v t="${median_time[$kind,$place,$n]}" -v n="$n" -v r="$ratio" \
        -v m="${peak_rss[$kind,$place,$n]}" \
        'BEGIN { printf "   %-12s %12.1f %12.2f %10s %12.1f\n", name, t * 1000, t * 1e6 / n, r, m / 1024 }'
    done
  done
}

measure_sizes local "$collections" "$runs" "$sizes"

# /S over the tree beside the plain listing of the same guides in one
# directory, alternating. Both are run from the collections' directory with
# relative paths, as a user lists a tree: every search of a walk resolves
# its directory's path again, and where that path passes a directory that
# changes all the time (a busy /tmp), that directory is read again for each
# search, which measures the machine, not the walk.
declare -A tree_time
for n in $tree_sizes; do
  echo
  echo "== $n guide files in $((n / 100)) directories with /S, $runs runs each"
  declare -A tree_times=()
  for ((run = -1; run < runs; run++)); do  # the first round warms the cache
    for kind in one tree; do
      if [ "$kind" = one ]; then
        command=("$tomescan" "n$n")
      else
        command=("$tomescan" /S "tree$n")
      fi
      read -r seconds kib < <(cd "$collections" && "$measure" "${command[@]}" || true)
      [ "$run" -lt 0 ] || tree_times[$kind]+="$seconds "
    done
  done
  printf '   %-22s %12s\n' "" "median ms"
  for kind in one tree; do
    tree_time[$kind,$n]=$(tr ' ' '\n' <<<"${tree_times[$kind]}" | grep . | median)
    awk -v name="$([ "$kind" = one ] && echo "one directory" || echo "/S over the tree")" \
      -v t="${tree_time[$kind,$n]}" 'BEGIN { printf "   %-22s %12.1f\n", name, t * 1000 }'
  done
done

if [[ " $sizes " == *" 10000 "* && " $sizes " == *" 100000 "* ]]; then
  echo
  echo "== growth: time for 100,000 files / time for 10,000 files"
  for kind in "${kinds[@]}"; do
    awk -v name="${label[$kind]}" -v a="${median_time[$kind,local,100000]}" \
      -v b="${median_time[$kind,local,10000]}" 'BEGIN { printf "   %-12s %6.2fx\n", name, a / b }'
  done
fi

largest=$(tr ' ' '\n' <<<"$sizes" | grep . | sort -n | tail -1 || true)
count_calls() {  # count_calls: the write calls and system calls of the largest local listing
  if ! command -v strace >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo
    echo "== installing strace"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq strace >/dev/null ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq strace >/dev/null; } ||
      true
  fi
  if command -v strace >/dev/null; then
    local dir=$collections/n$largest bytes writes
    calls_of() {  # calls_of STRACE_SUMMARY SYSCALL
      awk -v s="$2" '$NF == s && $4 ~ /^[0-9]+$/ { print $4; found = 1 } END { if (!found) print 0 }' "$1"
    }
    echo
    echo "== output of tomescan $dir: write calls ($largest files)"
    strace -f -qq -c -e trace=write -o "$scratch/file.strace" "$tomescan" "C:$dir" >"$scratch/out.txt"
    bytes=$(stat -c %s "$scratch/out.txt")
    writes=$(calls_of "$scratch/file.strace" write)
    awk -v w="$writes" -v b="$bytes" 'BEGIN { printf "   into a file: %d writes for %d bytes, %.0f bytes per write\n", w, b, b / (w ? w : 1) }'
    strace -f -qq -c -e trace=write -o "$scratch/pipe.strace" "$tomescan" "C:$dir" | cat >/dev/null
    writes=$(calls_of "$scratch/pipe.strace" write)
    awk -v w="$writes" -v b="$bytes" 'BEGIN { printf "   into a pipe: %d writes for %d bytes, %.0f bytes per write\n", w, b, b / (w ? w : 1) }'

    echo
    echo "== system calls per listed file ($largest files, strace -c)"
    strace -f -qq -c -o "$scratch/tool.strace" "$tomescan" "C:$dir" >/dev/null
    strace -f -qq -c -o "$scratch/floor.strace" "$floor" "$dir" >/dev/null
    printf '   %-16s %10s %10s\n' "" "tomescan" "floor"
    { awk '$4 ~ /^[0-9]+$/ && $NF != "total" { print $NF }' "$scratch/tool.strace" \
        "$scratch/floor.strace" | sort -u; echo total; } |
      while read -r call; do
        awk -v c="$(calls_of "$scratch/tool.strace" "$call")" -v f="$(calls_of "$scratch/floor.strace" "$call")" \
          -v n="$largest" -v name="$call" \
          'BEGIN { if (c >= n / 100 || f >= n / 100) printf "   %-16s %10.2f %10.2f\n", name, c / n, f / n }'
      done
  else
    echo
    echo "== strace is not installed: write calls and system calls per file not counted"
  fi
}
[ -z "$largest" ] || count_calls

if [ -n "$latency" ]; then
  mkdir "$mount_point"
  echo
  echo "== slow storage: $collections mounted at $mount_point, $latency per operation"
  "$slow_fs" -l "$latency" "$collections" "$mount_point" &
  slow_fs_pid=$!
  for ((wait_step = 0; wait_step < 50; wait_step++)); do
    mountpoint -q "$mount_point" && break
    kill -0 "$slow_fs_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! mountpoint -q "$mount_point"; then
    echo "bench_slow_fs could not mount $mount_point (is /dev/fuse usable?)" >&2
    exit 1
  fi
  measure_sizes slow "$mount_point" "$slow_runs" "$slow_sizes"
fi

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "met" : "MISSED" }'; }
target() {  # target TEXT FIGURE LIMIT_TEXT VERDICT
  printf '   %-44s %8s %-18s %s\n' "$1" "$2" "$3" "$4"
}
echo
echo "== targets, from this run"
for n in $slow_sizes; do
  ratio=$(ratio_of "${median_time[floor,slow,$n]}" "${median_time[tomescan,slow,$n]}")
  if [ "$n" -ge 1000 ]; then
    target "slow, $n files: floor / tomescan" "${ratio}x" "(at least 10)" \
      "$(awk -v r="$ratio" 'BEGIN { print (r >= 10) ? "met" : "MISSED" }')"
  else
    target "slow, $n files: floor / tomescan" "${ratio}x" "" ""
  fi
done
for n in $sizes; do
  ratio=$(ratio_of "${median_time[tomescan,local,$n]}" "${median_time[sequential,local,$n]}")
  target "local, $n files: tomescan / sequential" "$ratio" "(at most 1.05)" "$(verdict "$ratio" 1.05)"
done
if [ -n "$before" ]; then
  for place_sizes in "local:$sizes" "slow:$slow_sizes"; do
    place=${place_sizes%%:*}
    for n in ${place_sizes#*:}; do
      for kind in tomescan tomescan_c; do
        ratio=$(ratio_of "${median_time[$kind,$place,$n]}" "${median_time[before${kind#tomescan},$place,$n]}")
        target "$place, $n files: ${label[$kind]} / ${label[before${kind#tomescan}]}" "$ratio" "" ""
      done
    done
  done
fi
if [ -n "${median_time[tomescan,local,100000]:-}" ]; then
  limit=1.0
  [ "$(nproc)" -lt 4 ] || limit=0.6
  for kind in tomescan tomescan_c; do
    floor_kind=floor
    [ "$kind" = tomescan ] || floor_kind=floor_c
    ratio=$(ratio_of "${median_time[$kind,local,100000]}" "${median_time[$floor_kind,local,100000]}")
    target "local, 100000 files: ${label[$kind]} / ${label[$floor_kind]}" "$ratio" "(at most $limit)" \
      "$(verdict "$ratio" "$limit")"
  done
  for kind in tomescan tomescan_c; do
    mib=$(awk -v k="${peak_rss[$kind,local,100000]}" 'BEGIN { printf "%.1f", k / 1024 }')
    target "local, 100000 files: peak RSS ${label[$kind]}" "$mib MiB" "(at most 24)" \
      "$(verdict "$mib" 24)"
  done
fi
for n in $tree_sizes; do
  ratio=$(ratio_of "${tree_time[tree,$n]}" "${tree_time[one,$n]}")
  target "local, $n files: /S over $((n / 100)) dirs / one dir" "$ratio" "(at most 1.3)" \
    "$(verdict "$ratio" 1.3)"
done
if [ -n "${median_time[tomescan,local,10000]:-}" ] && [ -n "${median_time[tomescan,local,100000]:-}" ]; then
  for kind in tomescan tomescan_c; do
    ratio=$(ratio_of "${median_time[$kind,local,100000]}" "${median_time[$kind,local,10000]}")
    target "growth ${label[$kind]}, 10000 to 100000 files" "$ratio" "(at most 10.5)" \
      "$(verdict "$ratio" 10.5)"
  done
fi
