#!/usr/bin/env bash
# Installs the packages of scripts/packages.txt that are missing, through
# apt-get (as root, or through sudo); does nothing when all are there.
set -euo pipefail
list="$(dirname "$0")/packages.txt"

missing=()
while read -r p; do
  p="${p%%#*}"
  p="${p//[[:space:]]/}"
  [ -n "$p" ] || continue
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done <"$list"
[ ${#missing[@]} -gt 0 ] || exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
