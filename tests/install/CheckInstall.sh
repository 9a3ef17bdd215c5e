#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) under /usr, as a Debian package would,
# and checks that every file is in its place and that the installed programs find their
# own files through the links on the command path.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

fail=0
need() {
  if [ ! -e "$stage/$1" ]; then echo "missing: /$1"; fail=1; fi
}
libdir=$(cd "$stage/usr/lib" && find . -maxdepth 2 -type d -name tarnwick-pro | head -1)
[ -n "$libdir" ] || { echo "missing: the programs' folder under /usr/lib"; exit 1; }
programs=usr/lib/${libdir#./}
for f in TarnwickPro tarnwick-compile tarnwick-reader passwords.ini kivarune.dll; do need "$programs/$f"; done
for p in TarnwickPro tarnwick-compile tarnwick-reader; do
  need "usr/bin/$p"
  if [ "$(readlink -f "$stage/usr/bin/$p")" != "$(readlink -f "$stage/$programs/$p")" ]; then
    echo "usr/bin/$p does not lead to $programs/$p"; fail=1
  fi
done
need usr/share/applications/tarnwick-pro.desktop
need usr/share/applications/tarnwick-reader.desktop
need usr/share/mime/packages/tarnwick-pro.xml
for s in 16 32 48 256; do
  need "usr/share/icons/hicolor/${s}x${s}/apps/tarnwick-pro.png"
  need "usr/share/icons/hicolor/${s}x${s}/apps/tarnwick-reader.png"
  need "usr/share/icons/hicolor/${s}x${s}/mimetypes/application-x-tarnwickpro-twk.png"
done
need usr/share/doc/TarnwickPro/README.md
# The manual, readable without the program: every page, its style sheet and its pictures.
for page in "$(dirname "$0")"/../../manual/*.html "$(dirname "$0")"/../../manual/manual.css "$(dirname "$0")"/../../manual/images/*.png; do
  case "$page" in *'*'*) continue ;; esac
  rel=${page#"$(dirname "$0")"/../../manual/}
  need "usr/share/doc/TarnwickPro/manual/$rel"
done
grep -q '^Exec=TarnwickPro %f$' "$stage/usr/share/applications/tarnwick-pro.desktop" || { echo "desktop entry: Exec"; fail=1; }
grep -q '^MimeType=application/x-tarnwickpro-twk;$' "$stage/usr/share/applications/tarnwick-pro.desktop" || { echo "desktop entry: MimeType"; fail=1; }
grep -q 'NoDisplay' "$stage/usr/share/applications/tarnwick-pro.desktop" && { echo "desktop entry hidden"; fail=1; }
file "$stage/usr/share/icons/hicolor/48x48/apps/tarnwick-pro.png" 2>/dev/null | grep -q '48 x 48' || \
  head -c 8 "$stage/usr/share/icons/hicolor/48x48/apps/tarnwick-pro.png" | grep -q PNG || { echo "icon is no PNG"; fail=1; }

# The installed compiler, started through its link, finds its password settings and
# reads the example project.
if [ -f "$build/examples/Guide.twk" ]; then
  "$stage/usr/bin/tarnwick-compile" "$build/examples/Guide.twk" --list >/dev/null || { echo "installed tarnwick-compile --list failed"; fail=1; }
fi
[ $fail -eq 0 ] && echo "install tree complete"
exit $fail
