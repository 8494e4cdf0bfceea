#!/bin/sh
# Lays out a working folder for Tessaro: copies the supplied files of data/ where they are missing.
# A file that is already there is never overwritten, so an existing CA stays as it is.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 DATA_DIR WORK_DIR" >&2; exit 2; }
data=$1
work=$2
mkdir -p "$work"
(cd "$data" && find . -type f) | while read -r file; do
    target="$work/$file"
    if [ ! -e "$target" ]; then
        mkdir -p "$(dirname "$target")"
        cp "$data/$file" "$target"
    fi
done
