#!/usr/bin/env bash
# cmake --install into a scratch prefix puts exactly the binary, the manual
# page made for this version and the documents there, and the installed binary
# works.
# install_prefix.sh CMAKE BUILD_DIR SCRATCH SOURCE_DIR
set -euo pipefail
cmake=$1 build=$2 scratch=$3 source_dir=$4
. "$(dirname "$0")/installed_binary.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
keep_install_manifest "$build" "$scratch"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

installed=$(cd "$prefix" && find . -type f -o -type l | sort)
same_output "the installed files" "$(printf '%s\n' ./bin/tomescan \
  ./share/doc/tomescan/CHANGELOG.md ./share/doc/tomescan/LICENSE ./share/doc/tomescan/README.md \
  ./share/man/man1/tomescan.1)" "$installed"
[ -x "$prefix/bin/tomescan" ] || fail "bin/tomescan is not executable"
cmp -s "$prefix/share/man/man1/tomescan.1" "$build/man/tomescan.1" ||
  fail "the installed manual page differs from the one made in the build"
for document in CHANGELOG.md LICENSE README.md; do
  cmp -s "$prefix/share/doc/tomescan/$document" "$source_dir/$document" ||
    fail "the installed $document differs from the source's"
done

check_installed_binary "$prefix/bin/tomescan" "$build/tomescan" "$source_dir" "$scratch"
echo "install_prefix: ok"
