#!/usr/bin/env bash
# The header check's own test: over the fixture include directory, whose
# headers include two headers that are not there, it must fail and report
# exactly those two.
#
# Usage: check_installed_headers_fixture.sh CHECK FIXTURE_INCLUDE_DIR
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 CHECK FIXTURE_INCLUDE_DIR" >&2
    exit 2
fi
output=$(bash "$1" "$2")
status=$?
printf '%s\n' "$output"
if [ $status -ne 1 ]; then
    echo "fixture: the check exited with $status, not 1"
    exit 1
fi
expected="not installed: api/top.h includes utilities/absent.h
not installed: utilities/present.h includes platform/absent_too.h"
if [ "$output" != "$expected" ]; then
    echo "fixture: the check reported other lines than:"
    printf '%s\n' "$expected"
    exit 1
fi
echo "fixture: the check reported exactly the two missing headers"
