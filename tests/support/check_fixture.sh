#!/usr/bin/env bash
# The own test of a check script: run over a fixture with planted faults, the
# check must fail (exit 1) and its report lines, those that match PATTERN (an
# extended regular expression), must be exactly the lines of EXPECTED, in any
# order. The whole output is printed first, so that a failure shows it.
#
# Usage: check_fixture.sh PATTERN EXPECTED CHECK ARGUMENT...
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 PATTERN EXPECTED CHECK ARGUMENT..." >&2
    exit 2
fi
pattern=$1
expected_file=$2
shift 2
output=$(bash "$@")
status=$?
printf '%s\n' "$output"
if [ $status -ne 1 ]; then
    echo "fixture: the check exited with $status, not 1"
    exit 1
fi
reported=$(printf '%s\n' "$output" | grep -E "$pattern" | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$expected_file")
if [ "$reported" != "$expected" ]; then
    echo "fixture: reported lines differ from $expected_file:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$reported")
    exit 1
fi
echo "fixture: the check reported exactly the $(printf '%s\n' "$expected" | wc -l) expected lines"
