#!/usr/bin/env bash
# Checks that an installed include directory is closed: every quoted include
# of every header in it names a header installed in the same directory (the
# library's includes are rooted there). Prints one line per include that is
# not, and exits 1 if there is any.
#
# Usage: check_installed_headers.sh INCLUDE_DIR
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 INCLUDE_DIR" >&2
    exit 2
fi
dir=$1
missing=0
headers=0
while IFS= read -r header; do
    headers=$((headers + 1))
    rel=${header#"$dir"/}
    while IFS= read -r included; do
        if [ ! -f "$dir/$included" ]; then
            echo "not installed: $rel includes $included"
            missing=$((missing + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$header")
done < <(find "$dir" -type f -name '*.h' | LC_ALL=C sort)
if [ "$headers" -eq 0 ]; then
    echo "no header under $dir"
    exit 1
fi
if [ "$missing" -gt 0 ]; then
    exit 1
fi
echo "headers: the $headers installed headers include only installed headers"
