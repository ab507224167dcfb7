# Checks shared by the install tests: the installed binary answers /? and
# lists a guide written here byte by byte, and it lists examples/ exactly as
# the binary of the build tree does.  Sourced; the caller sets -euo pipefail.

# A cross build's programs run through its emulator, whose words stand in
# TOMESCAN_EMULATOR_COMMAND separated by blanks; a native build's directly.
read -r -a emulator <<<"${TOMESCAN_EMULATOR_COMMAND:-}"
run_binary() { "${emulator[@]}" "$@"; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

zeros() { head -c "$1" /dev/zero; }

# text_field TEXT WIDTH: the text, then zero bytes up to the field's width.
text_field() {
  printf '%s' "$1"
  zeros $(($2 - ${#1}))
}

# A guide header as guide files lay it out: signature, six unused bytes, the
# 40-byte title, five 66-byte credit lines from offset 48; then a short body.
write_guide() {
  {
    printf 'NG'
    zeros 6
    text_field 'Package Check Guide' 40
    text_field '  Written for the package check' 66
    zeros $((66 * 4))
    printf 'body'
  } >"$1"
}

# Every install from the build tree, cpack's included, rewrites the tree's
# install_manifest.txt, which a user's own `cmake --install` left there to
# uninstall by: keep_install_manifest BUILD_DIR SCRATCH puts it back on exit.
keep_install_manifest() {
  manifest=$1/install_manifest.txt saved=$2/install_manifest.saved
  if [ -f "$manifest" ]; then
    cp -p "$manifest" "$saved"
    trap 'cp -p "$saved" "$manifest"' EXIT
  else
    trap 'rm -f "$manifest"' EXIT
  fi
}

# same_output LABEL EXPECTED ACTUAL
same_output() {
  if [ "$2" != "$3" ]; then
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
    fail "$1: the output differs from what was expected"
  fi
}

# check_installed_binary INSTALLED REFERENCE SOURCE_DIR SCRATCH
check_installed_binary() {
  local installed=$1 reference=$2 source_dir=$3 scratch=$4
  export TZ=UTC LC_ALL=C

  local usage status=0
  usage=$(run_binary "$installed" /?) || status=$?
  [ "$status" -eq 0 ] || fail "/? exited with $status"
  local banner
  banner=$(printf '%s\n' "$usage" | head -n 1)
  [ "$banner" = "TOMESCAN V1.0      The TOMESCAN Listing      April 8, 1993" ] ||
    fail "unexpected banner: $banner"
  printf '%s\n' "$usage" | grep -qxF '   /C   Display credit information' ||
    fail "/? did not write the usage text"

  local guides=$scratch/guides
  rm -rf "$guides"
  mkdir -p "$guides"
  write_guide "$guides/pkgcheck.ng"
  touch -d '1993-04-08 10:15:00' "$guides/pkgcheck.ng"
  local listing credit
  listing=$(cd "$guides" && run_binary "$installed" /C) || fail "listing a guide exited with $?"
  credit=$(printf '%s\n' "$usage" | sed -n 2p)
  same_output "a guide written here" "$(
    printf '%s\n' "$banner" "$credit" '' 'Directory of *.NG;*.EH'
    printf '%-12s %7s %s %s %s\n' PKGCHECK.NG 382 ' 4-08-93' '10:15a' 'Package Check Guide'
    printf '%s\n' 'Written for the package check' '' '  382 bytes in 1 NG file(s)'
  )" "$listing"

  ls "$source_dir"/examples/*.ng >/dev/null 2>&1 || fail "no example guides in $source_dir/examples"
  local expected actual
  expected=$(cd "$source_dir" && run_binary "$reference" /C examples) || fail "the build's binary failed on examples"
  actual=$(cd "$source_dir" && run_binary "$installed" /C examples) || fail "the installed binary failed on examples"
  printf '%s\n' "$actual" | grep -qF 'Directory of examples\*.NG;examples\*.EH' ||
    fail "the examples were not listed"
  same_output "examples/" "$expected" "$actual"
}

# Debian's hardening, as the installed binary carries it. Control-flow
# protection shows only when the C library's start files carry it too, which
# Debian 12's do not: there the build's own objects are checked for it.
# check_hardening BINARY BUILD_DIR SCRATCH
check_hardening() {
  local binary=$1 build=$2 scratch=$3
  command -v hardening-check >/dev/null ||
    { echo "SKIP: hardening-check is not installed (Debian: devscripts)"; exit 77; }
  local skip_checks=() objects object
  if [ "$(uname -m)" != x86_64 ]; then
    skip_checks+=(--nocfprotection)
  elif ! readelf -n "$(c++ -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
    skip_checks+=(--nocfprotection)
    objects=("$build"/src/*/CMakeFiles/*/*.o "$build"/src/*/CMakeFiles/*/*/*.o)
    for object in "${objects[@]}"; do
      [ -f "$object" ] || continue
      readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
        fail "$object is built without control-flow protection"
    done
  fi
  hardening-check "${skip_checks[@]}" "$binary" >"$scratch/hardening.log" 2>&1 ||
    { cat "$scratch/hardening.log"; fail "hardening-check fails on $binary"; }
  if readelf -S "$binary" | grep -q '\.comment'; then
    fail "$binary keeps the compilers' .comment"
  fi
}
