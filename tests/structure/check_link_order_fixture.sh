#!/usr/bin/env bash
# The link-order check's own test: run over the fixture objects (one planted
# reference of each kind up the fixture's order, among them one from a folder
# to its own subfolder, one object outside it, and references that are
# allowed, among them one both ways between the folders of one link rank),
# it must fail and report exactly the lines of the expected file.
#
# Usage: check_link_order_fixture.sh CHECK ORDER_FILE EXPECTED OBJECT...
set -uo pipefail

if [ $# -lt 4 ]; then
    echo "usage: $0 CHECK ORDER_FILE EXPECTED OBJECT..." >&2
    exit 2
fi
check=$1
order=$2
expected_file=$3
shift 3
output=$(bash "$check" "$order" "$@")
status=$?
printf '%s\n' "$output"
if [ $status -ne 1 ]; then
    echo "fixture: the check exited with $status, not 1"
    exit 1
fi
reported=$(printf '%s\n' "$output" | grep -E '^(reference up|outside every folder): ' | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$expected_file")
if [ "$reported" != "$expected" ]; then
    echo "fixture: reported lines differ from $expected_file:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$reported")
    exit 1
fi
echo "fixture: the check reported exactly the $(printf '%s\n' "$expected" | wc -l) expected lines"
