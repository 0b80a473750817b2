#!/usr/bin/env bash
# The export check's own test: run over the fixture library, it must fail and
# report exactly the declarations listed in the expected file.
#
# Usage: check_exports_fixture.sh CHECK STATIC_ARCHIVE SHARED_LIBRARY HEADER_DIR CXX_COMPILER EXPECTED
set -uo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 CHECK STATIC_ARCHIVE SHARED_LIBRARY HEADER_DIR CXX_COMPILER EXPECTED" >&2
    exit 2
fi
output=$(bash "$1" "$2" "$3" "$4" "$5")
status=$?
printf '%s\n' "$output"
if [ $status -ne 1 ]; then
    echo "fixture: the check exited with $status, not 1"
    exit 1
fi
reported=$(printf '%s\n' "$output" | grep '^not exported: ' | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$6")
if [ "$reported" != "$expected" ]; then
    echo "fixture: reported declarations differ from $6:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$reported")
    exit 1
fi
echo "fixture: the check reported exactly the $(printf '%s\n' "$expected" | wc -l) expected declarations"
