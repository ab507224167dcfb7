#!/usr/bin/env bash
# cpack builds the Debian package; its control fields are right, unpacked into
# a scratch root it holds the stripped binary, the manual page, the changelog
# and the copyright file in the form Debian wants, the unpacked binary works,
# carries Debian's hardening (hardening-check) and no .comment, and lintian
# reports no error, no warning and no note of hardening on it.
# install_deb.sh CPACK BUILD_DIR SCRATCH SOURCE_DIR REFERENCE_BINARY VERSION
set -euo pipefail
cpack=$1 build=$2 scratch=$3 source_dir=$4 reference=$5 version=$6
. "$(dirname "$0")/installed_binary.sh"
[ -z "${TOMESCAN_SKIP:-}" ] || { echo "SKIP: $TOMESCAN_SKIP"; exit 77; }

for tool in dpkg dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$scratch"
mkdir -p "$scratch"
keep_install_manifest "$build" "$scratch"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/tomescan_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no tomescan_${version}_*.deb in $scratch/out"
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tomescan ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[[ "$(field Maintainer)" == *'<'*'@'*'>' ]] || fail "Maintainer is $(field Maintainer)"
[[ "$(field Description)" == *'Norton Guide'* ]] || fail "Description is $(field Description)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends does not name libc6: $(field Depends)"

root=$scratch/root
dpkg -x "$deb" "$root"
unpacked=$(cd "$root" && find . -type f -o -type l | sort)
doc=./usr/share/doc/tomescan
same_output "the files of the package" "$(printf '%s\n' ./usr/bin/tomescan \
  $doc/changelog.gz $doc/copyright ./usr/share/man/man1/tomescan.1.gz)" "$unpacked"

command -v readelf >/dev/null || { echo "SKIP: readelf is not installed"; exit 77; }
[[ "$(readelf -S "$root/usr/bin/tomescan")" != *.symtab* ]] ||
  fail "the packaged binary is not stripped"

# Compressed without a name or a time stamp (gzip -n), so the same sources
# give the same package.
for file in $doc/changelog.gz ./usr/share/man/man1/tomescan.1.gz; do
  gzip -t "$root/$file" || fail "$file is not a good gzip file"
  [ "$(od -An -tu4 -j4 -N4 "$root/$file" | tr -d ' ')" = 0 ] || fail "$file carries a time stamp"
done
zcat "$root/usr/share/man/man1/tomescan.1.gz" | cmp -s - "$build/man/tomescan.1" ||
  fail "the packaged manual page differs from the one made in the build"
[ "$(zcat "$root/$doc/changelog.gz" | head -n 1)" = "tomescan ($version) unstable; urgency=medium" ] ||
  fail "the changelog does not begin with version $version: $(zcat "$root/$doc/changelog.gz" | head -n 1)"
# The licence's terms, as the copyright file indents them.
terms=$(sed -n '/^Permission/,$p' "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /')
grep -qxF 'License: Expat' "$root/$doc/copyright" || fail "the copyright file names no Expat licence"
[[ "$(cat "$root/$doc/copyright")" == *"$terms" ]] ||
  fail "the copyright file does not end with the terms of LICENSE"

check_installed_binary "$root/usr/bin/tomescan" "$reference" "$source_dir" "$scratch"

[ -n "${TOMESCAN_NOT_HARDENED:-}" ] || check_hardening "$root/usr/bin/tomescan" "$build" "$scratch"

command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }
# Informational tags are printed for the log; an error or a warning fails.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
cat "$scratch/lintian.log"
[ "$status" -eq 0 ] && ! grep -qE '^[EW]: ' "$scratch/lintian.log" ||
  fail "lintian reports errors or warnings (exit status $status)"
# Nor a note of missing hardening or of the compilers' .comment.
[ -n "${TOMESCAN_NOT_HARDENED:-}" ] ||
  ! grep -qE ': (hardening-|binary-has-unneeded-section)' "$scratch/lintian.log" ||
  fail "lintian notes missing hardening"
echo "install_deb: ok ($(basename "$deb"), lintian: no error, no warning)"
