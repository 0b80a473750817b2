#!/usr/bin/env bash
# Installs what the build needs, then configures, builds and runs every test
# (build/default). Safe to run again: installed packages and an up-to-date
# build are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --workflow --preset default
