#!/bin/sh
# Installs the build into a temporary prefix and checks what a desktop needs there:
# the editor and the muxer where the editor looks for it, the desktop entry, the
# icons and the AppStream metadata, each validated when its validator is installed.
#   install_tree.sh BUILD-DIR APPSTREAM-ID VERSION [SCREENSHOT-URL]
set -u
build=$1
id=$2
version=$3
screenshot=${4:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

[ -x "$prefix/bin/kirvo" ] || fail "no bin/kirvo"
[ -x "$prefix/libexec/kirvo-ridaziz/DivXMux.exe" ] || fail "no libexec/kirvo-ridaziz/DivXMux.exe"
# The editor looks for the muxer in ../libexec/kirvo-ridaziz beside its own folder.
[ -x "$prefix/bin/../libexec/kirvo-ridaziz/DivXMux.exe" ] || fail "the muxer is not where the editor looks"
said=$(env -u DISPLAY "$prefix/bin/kirvo" --version) || fail "the installed kirvo --version failed"
[ "$said" = "Kirvo Ridaziz $version" ] || fail "kirvo --version said: $said"

desktop=$prefix/share/applications/kirvo-ridaziz.desktop
if [ -f "$desktop" ]; then
  for line in 'Exec=kirvo %f' 'Icon=kirvo-ridaziz' 'Categories=AudioVideo;Video;' \
      'MimeType=application/x-subrip;text/x-microdvd;' 'Type=Application'; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks: $line"
  done
  for key in Name Name\\[ja\\] Comment Comment\\[ja\\]; do
    grep -q "^$key=." "$desktop" || fail "the desktop entry lacks $key"
  done
else
  fail "no share/applications/kirvo-ridaziz.desktop"
fi

# Icons: PNG files of their size (width and height in the header).
for size in 48 96; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/kirvo-ridaziz.png
  if [ -f "$png" ]; then
    head=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    [ "$head" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
    dims=$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "$size $size" ] || fail "$png is $dims, not $size $size"
  else
    fail "no icon of ${size}x${size}"
  fi
done

# The metadata's file is named by its id; it names a screenshot only when the build
# was given its address.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  for text in "<id>$id</id>" '<launchable type="desktop-id">kirvo-ridaziz.desktop</launchable>' \
      '<release version="'"$version"'"' 'undone' 'encoding' 'reading speed' 'crash'; do
    grep -qF "$text" "$metainfo" || fail "the metadata lacks: $text"
  done
  if [ -n "$screenshot" ]; then
    grep -qF "<image>$screenshot</image>" "$metainfo" || fail "the metadata lacks the screenshot $screenshot"
  else
    ! grep -q "<screenshot" "$metainfo" || fail "the metadata names a screenshot the build was not given"
  fi
else
  fail "no share/metainfo/$id.metainfo.xml"
fi
[ "$(ls "$prefix/share/metainfo")" = "$id.metainfo.xml" ] || fail "share/metainfo holds: $(ls "$prefix/share/metainfo")"
for doc in LICENSE copyright changelog.gz; do
  [ -f "$prefix/share/doc/kirvo-ridaziz/$doc" ] || fail "no share/doc/kirvo-ridaziz/$doc"
done
cmp -s "$prefix/share/doc/kirvo-ridaziz/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the installed licence is not LICENSE" 

validated=0
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
  validated=$((validated + 1))
else
  echo "desktop-file-validate is not installed: the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the metadata"
  validated=$((validated + 1))
else
  echo "appstreamcli is not installed: the metadata is not validated"
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS ($validated of 2 validators ran)"
