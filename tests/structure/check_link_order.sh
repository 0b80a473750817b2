#!/usr/bin/env bash
# Checks that no layer reaches up at link time: an object of a folder may
# refer to a symbol defined by an object of its own folder or of a lower one
# in the folder order, never to one that only objects of higher folders
# define. What a lower layer needs of a higher one is handed to it at run
# time instead (a pointer, an interface, a hook the higher layer installs).
#
# Usage: check_link_order.sh ORDER_FILE OBJECT...
#
# ORDER_FILE is the include-order test (tests/structure/include_order_test.cpp):
# its list kFolderOrder, bottom first, is the one order, read from there. An
# object belongs to the folder that its path after the last "/src/" lies in
# (the longest folder of the list that prefixes it), as a source file does in
# the include-order test. Every undefined reference (strong or weak) of an
# object is judged by the lowest folder among the objects that define the
# symbol (strongly or weakly: an inline function emitted in a lower folder
# too is its own); symbols no object defines (the standard library's, zlib's,
# the compiler's) are not judged. An object outside every folder is reported
# too.
#
# The same file's list kOneRankAtLinkTime (optional) names folders whose
# subfolders count here as one rank, reported by that folder's name: their
# includes run one way, but the members of one class are defined across
# them (the connections' core, inbound handlers and request builders), so
# their objects refer to each other both ways. The subfolders of such an
# entry must stand next to each other in kFolderOrder (exit 2 otherwise);
# every other folder of the order keeps its own rank.
#
# Needs bash, nm (binutils) and c++filt.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 2 ]; then
    echo "usage: $0 ORDER_FILE OBJECT..." >&2
    exit 2
fi
order=$(sed -n '/kFolderOrder = {/,/};/p' "$1" | grep -o '"[^"]*"' | tr -d '"')
if [ -z "$order" ]; then
    echo "link order: no kFolderOrder list in $1" >&2
    exit 2
fi
groups=$(sed -n '/kOneRankAtLinkTime = {/,/};/p' "$1" | grep -o '"[^"]*"' | tr -d '"' || true)
shift

# One line per fault: "reference up: <object> -> <symbol> (defined in
# <folder>)" or "outside every folder: <object>".
faults=$(nm -A -P "$@" | awk -v order="$order" -v groups="$groups" '
# The link rank of each folder of the order: its own place, or for the
# subfolders of a one-rank entry the place of the first of them; and the
# name a rank is reported by.
BEGIN {
    folders = split(order, folder, "\n")
    merged = split(groups, group, "\n")
    for (i = 1; i <= folders; ++i) {
        linkRank[i] = i
        rankName[i] = folder[i]
        for (g = 1; g <= merged; ++g) {
            prefix = group[g] "/"
            if (substr(folder[i] "/", 1, length(prefix)) != prefix) continue
            if (!(g in first)) {
                first[g] = i
            } else if (last[g] != i - 1) {
                print "link order: the folders under " group[g] " do not stand together in kFolderOrder" > "/dev/stderr"
                refused = 1
                exit 2
            }
            last[g] = i
            linkRank[i] = first[g]
            rankName[first[g]] = group[g]
        }
    }
    for (g = 1; g <= merged; ++g) {
        if (!(g in first)) {
            print "link order: no folder of kFolderOrder lies under " group[g] > "/dev/stderr"
            refused = 1
            exit 2
        }
    }
}

# The object path from its "/src/" on, without ".o".
function relative(path,   at) {
    at = 0
    while (match(substr(path, at + 1), /\/src\//)) at += RSTART + 4
    path = substr(path, at + 1)
    sub(/\.o$/, "", path)
    return path
}

# The rank of the folder that holds a relative path, -1 for none.
function rank(path,   i, best, longest, prefix) {
    best = -1
    longest = 0
    for (i = 1; i <= folders; ++i) {
        prefix = folder[i] "/"
        if (substr(path, 1, length(prefix)) == prefix && length(prefix) > longest) {
            longest = length(prefix)
            best = i
        }
    }
    return best
}

{
    file = $1
    sub(/:$/, "", file)
    name = $2
    type = $3
    if (!(file in objectRank)) {
        objects[++count] = file
        r = rank(relative(file))
        objectRank[file] = r < 0 ? r : linkRank[r]
    }
    r = objectRank[file]
    if (type ~ /^[Uwv]$/) {
        references[++refs] = file SUBSEP name
    } else if (type ~ /^[TDBRWVGSCui]$/ && r >= 0) {
        if (!(name in lowest) || r < lowest[name]) lowest[name] = r
    }
}

END {
    if (refused) exit 2
    for (k = 1; k <= count; ++k) {
        if (objectRank[objects[k]] < 0) print "outside every folder: " relative(objects[k])
    }
    for (k = 1; k <= refs; ++k) {
        split(references[k], part, SUBSEP)
        r = objectRank[part[1]]
        if (r >= 0 && (part[2] in lowest) && lowest[part[2]] > r)
            print "reference up: " relative(part[1]) " -> " part[2] " (defined in " rankName[lowest[part[2]]] ")"
    }
}' | sort -u | c++filt)

if [ -n "$faults" ]; then
    printf '%s\n' "$faults"
    echo "link order: $(printf '%s\n' "$faults" | wc -l) reference(s) up the folder order; hand the" \
        "lower layer what it needs (a pointer, an interface, a hook the higher one installs)"
    exit 1
fi
echo "link order: the $# objects refer to no symbol defined only in a higher folder"
