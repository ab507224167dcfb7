#!/usr/bin/env bash
# Fails when a C++ file under src, tests, bench, fuzz or tools differs from
# the style of .clang-format; `clang-format -i FILE` puts it right.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}

command -v "$format" >/dev/null || { echo "check_format.sh: $format is not installed" >&2; exit 2; }

dirs=()
for dir in src tests bench fuzz tools; do
  [ -d "$dir" ] && dirs+=("$dir")
done
mapfile -d '' files < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
"$format" --dry-run -Werror "${files[@]}"
echo "check_format.sh: ${#files[@]} files formatted"
