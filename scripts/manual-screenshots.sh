#!/usr/bin/env bash
# Renews the pictures of the manual (manual/images/*.png) from the running program: starts
# Tarnwick Pro on a virtual display with a window manager, opens the example project, goes
# through its windows with the keyboard as an author would, and photographs each window.
# Run it after a build whenever a window changes, then look at the pictures and commit them.
#
#   scripts/manual-screenshots.sh [BUILD_DIR] [DISPLAY_NUMBER]
#
# Needs Xvfb, openbox, xdotool and ImageMagick (import, convert).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
display=":${2:-77}"
out="$here/manual/images"
for tool in Xvfb openbox xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "manual-screenshots: $tool is needed" >&2; exit 1; }
done

# A private home (no settings of the person running it) and the example project in a
# folder with a short, plain name: its paths show in the pictures.
work=$(mktemp -d)
books=/tmp/tarnwick-manual/Books
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" /tmp/tarnwick-manual
}
trap cleanup EXIT
rm -rf /tmp/tarnwick-manual
mkdir -p "$books" "$work/home" "$work/config" "$work/data" "$work/tmp" "$out"
cp -r "$here/examples/Guide" "$books/Guide"
"$build/bin/make_example_project" "$books/Guide" "$books/Guide.twk" >/dev/null
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb

Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# window NAME: the id of the visible window whose title matches NAME (waits for it).
window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "manual-screenshots: no window \"$1\"; the screen is in /tmp/manual-screen-$(id -u).png" >&2
  import -window root "/tmp/manual-screen-$(id -u).png" 2>/dev/null || true
  exit 1
}
# keys NAME KEY...: activates the window and presses the keys.
keys() {
  local id
  id=$(window "$1"); shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --delay 150 "$@"
  sleep 0.8
}
# shot NAME FILE [WIDTH HEIGHT]: photographs the window (its frame included), small.
shot() {
  local id
  id=$(window "$1")
  if [ $# -ge 4 ]; then xdotool windowsize --sync "$id" "$3" "$4" 2>/dev/null || true; fi
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 0.8
  local frame
  frame=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WINDOW=//p')
  import -window "$frame" -frame "$work/shot.png" 2>/dev/null || import -window "$id" "$work/shot.png"
  convert "$work/shot.png" -strip -resize '760x760>' -colors 255 "PNG8:$out/$2"
  echo "manual-screenshots: $2 ($(identify -format '%wx%h' "$out/$2"))"
}

cd "$build/bin"
./TarnwickPro "$books/Guide.twk" >/dev/null 2>&1 &
pids+=($!)
main=" - Tarnwick Pro$"
window "$main" >/dev/null
xdotool windowsize --sync "$(window "$main")" 900 600

# The project window, its section editor and the preferences.
keys "$main" alt+t a
organiser="^Arrange Chapters"
shot "$organiser" organiser.png 860 480
keys "$organiser" shift+ctrl+e
shot "^Section Editor" section-editor.png
keys "^Section Editor" Escape
keys "$organiser" shift+alt+s
shot "^Preferences" preferences.png
keys "^Preferences" Escape

# The baggage editor with its first entry, and the chapter selector behind Fetch Chapter.
keys "$organiser" shift+ctrl+b
# click NAME X Y: clicks at a place inside the window.
click() {
  local id
  id=$(window "$1")
  xdotool mousemove --window "$id" "$2" "$3" click 1
  sleep 0.8
}
click "^Baggage Editor" 80 12
shot "^Baggage Editor" baggage-editor.png
click "^Baggage Editor" 640 88
shot "^Select Required Chapter" selector.png
keys "^Select Required Chapter" Escape
keys "^Baggage Editor" Escape

# Help: F1 in the project window, then a search for a message.
keys "$organiser" F1
helpwin="^Help - "
keys "$helpwin" alt+r
xdotool type --delay 30 "does not exist, possibly deleted or moved"
xdotool key Return
sleep 1
shot "$helpwin" help-window.png 900 560
keys "$helpwin" Escape

# The editor with the first chapter: Edit Selected on the first row.
keys "$organiser" ctrl+Home shift+alt+e
shot "$main" main-window.png

# The book as readers see it.
"$build/bin/tarnwick-compile" "$books/Guide.twk" --output "$books/Guide.exe" --overwrite --size-limit combined >/dev/null 2>&1
"$build/bin/tarnwick-reader" "$books/Guide.exe" >/dev/null 2>&1 &
pids+=($!)
shot "Walker" reader.png 900 560
