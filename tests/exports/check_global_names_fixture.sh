#!/usr/bin/env bash
# The global-name check's own test: run over the fixture library (its static
# archive and its shared library), it must fail and report, for each of them,
# exactly the names listed in the expected file.
#
# Usage: check_global_names_fixture.sh CHECK EXPECTED LIBRARY...
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 CHECK EXPECTED LIBRARY..." >&2
    exit 2
fi
check=$1
expected_file=$2
shift 2
output=$(bash "$check" "$@")
status=$?
printf '%s\n' "$output"
if [ $status -ne 1 ]; then
    echo "fixture: the check exited with $status, not 1"
    exit 1
fi
expected=$(LC_ALL=C sort "$expected_file")
for library in "$@"; do
    suffix=" in $(basename "$library")"
    reported=$(printf '%s\n' "$output" | grep "^global name: .*$suffix\$" | sed "s/$suffix\$//" | LC_ALL=C sort)
    if [ "$reported" != "$expected" ]; then
        echo "fixture: names reported in $(basename "$library") differ from $expected_file:"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$reported")
        exit 1
    fi
done
echo "fixture: the check reported exactly the $(printf '%s\n' "$expected" | wc -l) planted names in each of $#"
