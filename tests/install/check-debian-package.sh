#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes from the build: a valid
# package name, the banners' release as its version, exactly the files of an
# installation under /usr, man pages whose FILES sections name the package's
# own files, and as dependencies the packages of the shared
# libraries the two binaries link, no more and no fewer; lintian, Debian's
# own judge of a package, finds no error or warning, and among its notes no
# hardening tag (stack protector, fortified calls, relro, bind now, PIE).
# Then, as root, it is
# installed with dpkg -i, its programs run from /usr/bin, and it is purged:
# nothing of it may remain. A machine that has the package installed already
# keeps it: the install step is then skipped.
#
#   check-debian-package.sh BUILD_DIR DOS   (DOS: ON where the build makes
#                                           the real-mode programs, else OFF)
set -euo pipefail
build=$(cd "$1" && pwd)
dos=$2
. "$(dirname "$0")/lib.sh"
package=trevo-velmar

work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then
    dpkg --purge "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg waits for nobody: another package tool at work holds its lock for a
# while, so try again for up to a minute.
dpkg_retrying() {
  local try
  for try in $(seq 1 30); do
    if dpkg "$@" >"$work/dpkg.log" 2>&1; then
      return 0
    fi
    grep -qi 'lock' "$work/dpkg.log" || break
    sleep 2
  done
  cat "$work/dpkg.log" >&2
  return 1
}

if ! (cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
  exit 1
fi
debs=("$work"/cpack/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made ${#debs[@]} packages: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }

if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (tools/install-deps.sh --tests installs it)"
else
  status=0
  # lintian can leave a cache file of its own in TMPDIR: in ours, which goes.
  TMPDIR=$work lintian --fail-on error,warning -I "$deb" >"$work/lintian" 2>"$work/lintian.err" || status=$?
  if [ "$status" -ne 0 ]; then
    fail "lintian finds errors or warnings (exit $status):"
    cat "$work/lintian" "$work/lintian.err" >&2
  fi
  if grep -E 'hardening-|binary-has-unneeded-section' "$work/lintian" >"$work/hardening"; then
    fail "lintian finds the binaries unhardened or unstripped:"
    cat "$work/hardening" >&2
  fi
fi

[ "$(field Package)" = "$package" ] || fail "Package is \"$(field Package)\""
# Debian's rule for a package name: lower case letters, digits, + - . only,
# at least two characters, starting with a letter or digit.
[[ $(field Package) =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || fail "\"$(field Package)\" is no Debian package name"
release=$(banner_release "$build/trevo")
[ -n "$release" ] || fail "no release in TREVO's banner"
[ "$(banner_release "$build/velmar")" = "$release" ] || fail "the banners name different releases"
[ "$(field Version)" = "$release" ] || fail "Version $(field Version), the banners say $release"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is \"$(field Architecture)\""
[ "$(basename "$deb")" = "${package}_${release}_$(dpkg --print-architecture).deb" ] ||
  fail "the package file is named $(basename "$deb")"

# Contents: the files of an installation, under /usr, owned by root.
expected_files "$build" "$dos" | sed 's|^|usr/|' >"$work/expected"
dpkg-deb -c "$deb" >"$work/listing"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/listing" | LC_ALL=C sort >"$work/contents"
if ! diff -u "$work/expected" "$work/contents" >"$work/diff"; then
  fail "the package's files differ from an installation's:"
  cat "$work/diff" >&2
fi
# Every folder of the package holds some file: no empty one is left over.
awk '$1 ~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/listing" | while read -r dir; do
  [ -z "$dir" ] || grep -q "^$dir" "$work/contents" || echo "$dir"
done >"$work/empty"
[ ! -s "$work/empty" ] || { fail "empty folders in the package:"; cat "$work/empty" >&2; }
awk '$2 != "root/root" { print }' "$work/listing" >"$work/owners"
[ ! -s "$work/owners" ] || { fail "entries not owned by root:"; cat "$work/owners" >&2; }

dpkg-deb -x "$deb" "$work/root"
# The man pages name the package's own files.
check_files_sections "$work/root" /usr

# Dependencies: the package of each shared library that the packaged
# binaries need, found on this machine, against the Depends field.
owner_of() {   # the package that holds a library file, merged /usr or not
  local path=$1 candidate
  for candidate in "$path" "/usr$path" "${path#/usr}"; do
    if dpkg-query -S "$candidate" >"$work/owner" 2>/dev/null; then
      sed -n '1s/:.*//p' "$work/owner"
      return 0
    fi
  done
  return 1
}
for program in trevo velmar; do
  readelf -d "$work/root/usr/bin/$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
done | LC_ALL=C sort -u >"$work/needed"
[ -s "$work/needed" ] || fail "the packaged binaries need no shared library?"
: >"$work/needed-packages"
while read -r soname; do
  path=$(ldconfig -p | awk -v s="$soname" '$1 == s && !found { print $NF; found = 1 }')
  if [ -z "$path" ]; then
    fail "no $soname on this machine"
    continue
  fi
  owner=$(owner_of "$(readlink -f "$path")") || owner=$(owner_of "$path") ||
    { fail "no package holds $path"; continue; }
  echo "$owner" >>"$work/needed-packages"
done <"$work/needed"
LC_ALL=C sort -u "$work/needed-packages" -o "$work/needed-packages"
field Depends | tr ',' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' |
  LC_ALL=C sort -u >"$work/depends"
if ! diff -u "$work/needed-packages" "$work/depends" >"$work/diff"; then
  fail "Depends ($(field Depends)) is not the packages of the libraries linked:"
  cat "$work/diff" >&2
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: dpkg -i and --purge need root; the package's contents are right"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
  echo "SKIP: $package is installed on this machine already and is left alone"
  exit 77
fi

# Install, look, purge. Where this machine's dpkg leaves paths out
# (path-exclude, as slim images do for man pages), those are not expected.
excluded() {
  local path=$1 rule verdict=0
  while IFS= read -r rule; do
    case $rule in
      path-exclude=*) [[ $path == ${rule#path-exclude=} ]] && verdict=1 ;;
      path-include=*) [[ $path == ${rule#path-include=} ]] && verdict=0 ;;
    esac
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null | tr -d ' ' || true)
  [ "$verdict" = 1 ]
}
awk '{ sub(/^\.\//, "/", $6); sub(/\/$/, "", $6); print $6 }' "$work/listing" |
  grep -v '^/$' >"$work/paths"
: >"$work/new-paths"
while read -r path; do
  [ -e "$path" ] || echo "$path" >>"$work/new-paths"
done <"$work/paths"

if ! dpkg_retrying -i "$deb"; then
  fail "dpkg -i failed"
  exit 1
fi
installed_here=1
while read -r path; do
  [ -e "/$path" ] || excluded "/$path" || fail "/$path is missing after dpkg -i"
done <"$work/expected"
status=0
/usr/bin/trevo >"$work/usage" 2>&1 </dev/null || status=$?
[ "$status" = 130 ] || fail "/usr/bin/trevo without arguments ends with $status, not 130"
grep -q "^TREVO v7.10 (Release $release)" "$work/usage" || fail "/usr/bin/trevo shows no banner"
status=0
/usr/bin/velmar >"$work/usage" 2>&1 </dev/null || status=$?
[ "$status" = 1 ] || fail "/usr/bin/velmar without arguments ends with $status, not 1"
grep -q "^VELMAR v7.10 (Release $release)" "$work/usage" || fail "/usr/bin/velmar shows no banner"
if ! excluded /usr/share/man/man1/trevo.1.gz; then
  [ "$(man -w trevo 2>/dev/null)" = /usr/share/man/man1/trevo.1.gz ] ||
    fail "man -w trevo does not find the installed page"
fi

if ! dpkg_retrying --purge "$package"; then
  fail "dpkg --purge failed"
  exit 1
fi
installed_here=0
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
  fail "dpkg still knows $package after --purge"
fi
while read -r path; do
  [ ! -e "$path" ] || fail "$path is left after dpkg --purge"
done <"$work/new-paths"
leftovers=$(ls /var/lib/dpkg/info/"$package".* /var/lib/dpkg/info/"$package":* 2>/dev/null || true)
[ -z "$leftovers" ] || fail "dpkg keeps $leftovers"

[ "$failures" -eq 0 ] || exit 1
echo "debian package: $(basename "$deb"), Depends: $(field Depends); lintian: $(grep -c . "$work/lintian") notes, none of them hardening; installed and purged cleanly"
