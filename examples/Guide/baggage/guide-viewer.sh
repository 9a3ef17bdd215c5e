#!/bin/sh
# The guide viewer: shows the file it is given.
exec cat "$@"
