#!/usr/bin/env bash
# cpack makes the Windows zip: it holds exactly the program, a README written
# for Windows users, the licence and the manual, led by what differs on
# Windows, as Windows text files in one folder; the program
# imports nothing but Windows' own DLLs, and unpacked it lists the examples
# under Wine as the build's program does, with CR LF line ends.
# windows_zip.sh CPACK BUILD_DIR SCRATCH SOURCE_DIR VERSION WINE_RUN WINE_PREFIX OBJDUMP
set -euo pipefail
cpack=$1 build=$2 scratch=$3 source_dir=$4 version=$5 wine_run=$6 wine_prefix=$7 objdump=$8
. "$(dirname "$0")/installed_binary.sh"

command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch"
keep_install_manifest "$build" "$scratch"
"$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
name=tomescan-$version-win64
zip=$scratch/out/$name.zip
[ -f "$zip" ] || fail "no $name.zip in $scratch/out"

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
unpacked=$(cd "$scratch/unpacked" && find . -type f | sort)
same_output "the files of the zip" "$(printf '%s\n' ./$name/LICENSE.txt ./$name/README.txt \
  ./$name/tomescan.exe ./$name/tomescan.txt)" "$unpacked"
dir=$scratch/unpacked/$name

# Windows' own DLLs only: nothing that would have to ship beside the program.
imports=$("$objdump" -p "$dir/tomescan.exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
for dll in $imports; do
  case $dll in
    KERNEL32.DLL | MSVCRT.DLL | SHELL32.DLL | USER32.DLL | ADVAPI32.DLL) ;;
    *) fail "tomescan.exe imports $dll" ;;
  esac
done
"$objdump" -h "$dir/tomescan.exe" | grep -q '\.debug_info' && fail "tomescan.exe is not stripped"

for text in LICENSE.txt README.txt tomescan.txt; do
  [ -s "$dir/$text" ] || fail "$text is empty"
  # Every line ends with CR LF; no escape sequence or overstriking is left.
  if tr -d '\r' <"$dir/$text" | cmp -s - "$dir/$text"; then fail "$text has no CR LF"; fi
  [ "$(grep -c $'[^\r]$' "$dir/$text" || true)" -eq 0 ] || fail "a line of $text ends without CR"
  if LC_ALL=C grep -q $'[\x08\x1b]' "$dir/$text"; then fail "$text holds control bytes"; fi
done
grep -q 'EXIT STATUS' "$dir/tomescan.txt" || fail "tomescan.txt is not the manual"
[ "$(head -n 1 "$dir/tomescan.txt" | tr -d '\r')" = "TOMESCAN ON WINDOWS" ] ||
  fail "the manual does not start with what differs on Windows"

# The README speaks to a Windows user: Windows paths in cmd and PowerShell,
# the version of the build, and nothing of POSIX hosts or of the source tree.
readme=$(tr -d '\r' <"$dir/README.txt")
[ "$(head -n 1 <<<"$readme")" = "TOMESCAN $version for Windows" ] || fail "README.txt: no version line"
for phrase in 'tomescan C:\Guides' 'tomescan /C /P "C:\Program Files\Guides"' 'PowerShell' \
  'dir /x' 'Read-only' 'Hidden' 'Ctrl-C' 'Exit codes' 'LICENSE.txt'; do
  grep -qF -- "$phrase" <<<"$readme" || fail "README.txt does not say $phrase"
done
for posix in sudo apt-get /usr/ /home/ "man tomescan" "'*" '$ ' cmake '@'; do
  if grep -qF -- "$posix" <<<"$readme"; then fail "README.txt says $posix"; fi
done
cmp -s <(tr -d '\r' <"$dir/LICENSE.txt") "$source_dir/LICENSE" || fail "LICENSE.txt is not the licence"

# The unpacked program on a copy of the examples. A checkout keeps no times,
# so the date and time columns are left out of the comparison.
mkdir "$scratch/examples"
cp "$source_dir"/examples/*.ng "$source_dir"/examples/*.eh "$scratch/examples/"
stamps='s/ [ 0-9][0-9]-[0-9][0-9]-[0-9][0-9] [ 0-9][0-9]:[0-9][0-9][ap] / STAMP /'
listing=$(cd "$scratch/examples" && "$wine_run" "$wine_prefix" "$dir/tomescan.exe" /C)
if tr -d '\r' <<<"$listing" | cmp -s - <(printf '%s\n' "$listing"); then
  fail "the listing has no CR LF line ends"
fi
same_output "the listing of the examples" "$(sed "$stamps" "$source_dir/examples/expected-C.txt")" \
  "$(tr -d '\r' <<<"$listing" | sed "$stamps")"
echo "windows_zip: ok"
