#!/usr/bin/env bash
# The manual page renders without a single warning from groff (and from
# mandoc's linter where it is installed), carries the project's version, and
# its example listing is what the program writes for the files it names.
# lint_manpage.sh PAGE VERSION TOMESCAN EXAMPLES_DIR
set -euo pipefail
page=$1 version=$2 tomescan=$(realpath "$3") examples=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v groff >/dev/null || { echo "SKIP: groff is not installed"; exit 77; }

warnings=$(groff -man -ww -rCHECKSTYLE=3 -z "$page" 2>&1)
[ -z "$warnings" ] || { printf '%s\n' "$warnings" >&2; fail "groff warns about $page"; }
if command -v mandoc >/dev/null; then
  mandoc -Tlint -Wwarning "$page" >&2 || fail "mandoc -Tlint reports on $page"
fi

head -n 1 "$page" | grep -qF "\"TOMESCAN $version\"" ||
  fail "the .TH line does not name TOMESCAN $version"

rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ARGUMENTS OUTPUT 'HOST FILES' PAGING \
  'EXIT STATUS' NOTES; do
  printf '%s\n' "$rendered" | grep -qx "$section" || fail "no $section section"
done

# The example: the .EX block with a "Directory of" line, its escapes undone.
example=$(awk '/^\.EX$/ { block = ""; inside = 1; next }
               /^\.EE$/ { if (inside && block ~ /Directory of/) printf "%s", block; inside = 0; next }
               inside   { block = block $0 "\n" }' "$page" | sed 's/\\e/\\/g; s/\\-/-/g')
[ -n "$example" ] || fail "no example listing in $page"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/guides"
export TZ=UTC LC_ALL=C
for entry in 'langref.ng 1993-04-08 09:05' 'notguide.ng 1991-11-30 23:59' \
  'asmtips.eh 1992-12-25 14:30'; do
  read -r name day time <<<"$entry"
  cp "$examples/$name" "$scratch/guides/"
  touch -d "$day $time" "$scratch/guides/$name"
done
actual=$(cd "$scratch" && "$tomescan" /C guides)
if [ "$example" != "$actual" ]; then
  diff <(printf '%s\n' "$example") <(printf '%s\n' "$actual") >&2 || true
  fail "the example listing in $page is not what tomescan writes"
fi
echo "lint_manpage: ok"
