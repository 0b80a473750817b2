#!/usr/bin/env bash
# Installs what the build needs, builds the example client with the library
# (build/default) and runs it. Its arguments go to the example:
#   scripts/run-example.sh                    against the bundled local session manager
#   scripts/run-example.sh HOST:PORT --user NAME --password TEXT
#   scripts/run-example.sh --logs DIR         logs in DIR (default ./ombx-logs)
# Safe to run again: installed packages and an up-to-date build are left as
# they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh"
(cd "$root" && cmake --preset default >/dev/null && cmake --build build/default --target ombx_example)
exec "$root/build/default/examples/ombx_example" "$@"
