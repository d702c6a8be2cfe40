#!/usr/bin/env bash
# Makes the Debian package of a release build and checks it: lintian reports no
# error, its files are the install's (tests/install/deb_files.txt), it depends on
# what the programs load. With KIRVO_DEB_INSTALL_CHECK=1 it is also installed with
# apt and removed again, leaving none of its files behind (this changes the machine:
# for CI's fresh one).
#   scripts/package-deb.sh BUILD-DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
status=0
fail() {
  echo "FAILED: the Debian package: $*"
  status=1
}
rm -f "$build"/kirvo-ridaziz_*.deb
# Everything the install takes (the icons and the changelog too): cpack builds nothing.
cmake --build "$build" >"$build/package-build.log" 2>&1 || { cat "$build/package-build.log"; fail "the build"; exit 1; }
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; fail "cpack -G DEB"; exit 1; }
deb=$(ls "$build"/kirvo-ridaziz_*.deb)
# lintian says so when run as root; only its errors fail the package.
report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
! grep -q '^E:' <<<"$report" || fail "lintian reports errors"
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
expected=$(sort tests/install/deb_files.txt)
[ "$files" = "$expected" ] || fail "its files are not the expected ones: $(diff <(echo "$expected") <(echo "$files") || true)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libmpv2 libqt6widgets6 qt6-qpa-plugins libavformat libass fonts-ipafont-mincho fonts-dejavu-core; do
  grep -q "$needed" <<<"$depends" || fail "it does not depend on $needed: $depends"
done
if [ "${KIRVO_DEB_INSTALL_CHECK:-}" = 1 ]; then
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$(realpath "$deb")" >"$build/apt.log" 2>&1 ||
    { cat "$build/apt.log"; fail "apt-get install"; }
  [ "$(/usr/bin/kirvo --version)" = "Kirvo Ridaziz $(dpkg-deb -f "$deb" Version)" ] || fail "the installed kirvo --version"
  [ -x /usr/libexec/kirvo-ridaziz/DivXMux.exe ] || fail "no installed muxer"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q kirvo-ridaziz >>"$build/apt.log" 2>&1 || fail "apt-get purge"
  for f in $files; do
    [ ! -e "${f#.}" ] || fail "${f#.} is left after the package's removal"
  done
  [ ! -e /usr/share/doc/kirvo-ridaziz ] && [ ! -e /usr/libexec/kirvo-ridaziz ] || fail "its folders are left"
fi
[ $status -eq 0 ] && echo "The Debian package $(basename "$deb"): lintian without errors, $(wc -l <<<"$files") files"
exit $status
