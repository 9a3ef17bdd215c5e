#!/bin/sh
# The guide viewer: shows the guide's notes (or the files it is given) in the desktop's
# text viewer, headed by a title.  Usage: guide-viewer.sh [--title TITLE] [FILE...]
title="Tarnwick notes"
while [ $# -gt 0 ]; do
  case "$1" in
    --title) title=${2:-$title}; shift; [ $# -gt 0 ] && shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- "$(dirname "$0")/viewer-support.dat"
notes=$(mktemp "${TMPDIR:-/tmp}/guide-notes.XXXXXX") || exit 1
mv "$notes" "$notes.txt" && notes=$notes.txt
{ printf '%s\n\n' "$title"; cat -- "$@"; } >"$notes" || exit 1
exec xdg-open "$notes"
