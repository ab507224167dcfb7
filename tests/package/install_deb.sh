#!/usr/bin/env bash
# cpack builds the Debian package; its control fields are right, unpacked into
# a scratch root it holds the binary and the manual page under /usr, and the
# unpacked binary works.
# install_deb.sh CPACK BUILD_DIR SCRATCH SOURCE_DIR REFERENCE_BINARY VERSION
set -euo pipefail
cpack=$1 build=$2 scratch=$3 source_dir=$4 reference=$5 version=$6
. "$(dirname "$0")/installed_binary.sh"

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
same_output "the files of the package" \
  "$(printf '%s\n' ./usr/bin/tomescan ./usr/share/man/man1/tomescan.1)" "$unpacked"
cmp -s "$root/usr/share/man/man1/tomescan.1" "$source_dir/man/tomescan.1" ||
  fail "the packaged manual page differs from man/tomescan.1"

check_installed_binary "$root/usr/bin/tomescan" "$reference" "$source_dir" "$scratch"
echo "install_deb: ok ($(basename "$deb"))"
