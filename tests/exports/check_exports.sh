#!/usr/bin/env bash
# Checks that every function, static data member and class member that a
# header under SRC_DIR declares and the library defines is exported from the
# shared library.
#
# Usage: check_exports.sh STATIC_ARCHIVE SHARED_LIBRARY SRC_DIR CXX_COMPILER
#
# The candidates come from the symbol tables, so only what the library really
# defines with external linkage is looked at: inline functions and template
# instances (weak symbols), static functions and anonymous namespaces (local
# symbols) never are. A candidate is every strong global function or object
# of the archive that the shared library does not export.
#
# A candidate is a fault only when a header declares it. That is asked of the
# compiler, in one translation unit that includes every header under SRC_DIR:
#   - a member (or a class's vtable, type info, static data) is declared in a
#     header when its class is a complete type there;
#   - a function or variable of a namespace is declared in a header when
#     redeclaring it inside the namespace is refused, as at global scope
#     below (a namespace alias tells a namespace from a class);
#   - a free function is declared in a header when redeclaring it with the same
#     parameters and a return type of our own is refused as a conflicting
#     declaration; a variable or a C function when a variable of that name is
#     refused.
# A function that lives only in a .cpp file passes: its redeclaration compiles,
# or names a type that no header declares. Explicit template specialisations
# are left alone like every other template.
#
# Needs bash, readelf, nm and c++filt (binutils) and the project's compiler.
set -euo pipefail
export LC_ALL=C

if [ $# -ne 4 ]; then
    echo "usage: $0 STATIC_ARCHIVE SHARED_LIBRARY SRC_DIR CXX_COMPILER" >&2
    exit 2
fi
archive=$1
shared=$2
src=$3
cxx=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Strong global definitions of the archive (binding GLOBAL, not WEAK or UNIQUE).
readelf -sW "$archive" |
    awk '($4 == "FUNC" || $4 == "OBJECT") && $5 == "GLOBAL" && $7 != "UND" { print $8 }' |
    sort -u >"$work/defined"
nm -D --defined-only "$shared" | awk '{ print $NF }' | sort -u >"$work/exported"
comm -23 "$work/defined" "$work/exported" >"$work/missing"

defined=$(wc -l <"$work/defined")
if [ ! -s "$work/missing" ]; then
    echo "exports: all $defined global definitions of $(basename "$archive") are exported"
    exit 0
fi

# One probe line per candidate, after every header. The public C header comes
# first: its family headers may only be included through it.
probe="$work/probe.cpp"
{
    [ -f "$src/api/ombx_api.h" ] && echo '#include "api/ombx_api.h"'
    # A header that names OMBX_INTERNAL_HEADER declares what stays inside the
    # library on purpose; its declarations count as not in a public header.
    (cd "$src" && find . -name '*.h' | sed 's|^\./||' | sort |
        while read -r h; do grep -q OMBX_INTERNAL_HEADER "$h" || echo "#include \"$h\""; done)
    echo 'struct OmbxExportProbe {};'
} >"$probe"
first=$(($(wc -l <"$probe") + 1))

# The scope of a qualified name: what stands before its last "::" outside
# template arguments; empty for a name at global scope.
scope_of() {
    awk -v s="$1" 'BEGIN {
        depth = 0; cut = 0
        for (i = 1; i <= length(s); ++i) {
            c = substr(s, i, 1)
            if (c == "<") ++depth
            else if (c == ">") --depth
            else if (depth == 0 && substr(s, i, 2) == "::") cut = i
        }
        print (cut > 0 ? substr(s, 1, cut - 1) : "")
    }'
}

# True when the name (without an operator's own symbol) carries template
# arguments: an explicit specialisation, which is left alone like every other
# template.
is_specialisation() {
    local prefix=${1%%operator*}
    [[ $prefix == *"<"* ]]
}

# kind[i]: "class" (fault when the line compiles), "redeclare" (fault when
# the line is refused as a conflicting declaration) or "scoped" (three lines:
# an alias of the scope, then the class line, then the redeclaration inside
# the scope; the alias decides which of the two counts). line[i]: the
# candidate's first probe line.
kinds=()
names=()
lines=()
next_line=$first
while IFS= read -r mangled; do
    demangled=$(printf '%s\n' "$mangled" | c++filt)
    # ABI tags ([abi:cxx11]) are no part of the C++ name.
    entity=$(printf "%s\n" "$demangled" | sed -E "s/\[abi:[^]]*\]//g")
    for prefix in "non-virtual thunk to " "virtual thunk to " "covariant return thunk to "; do
        entity=${entity#"$prefix"}
    done
    # The qualified name, and the redeclaration that tests it at global scope.
    case $entity in
    "vtable for "* | "VTT for "* | "typeinfo for "* | "typeinfo name for "*)
        name="${entity#* for }::"  # the class is the scope
        redeclaration=""
        ;;
    *"("*)
        # Drop trailing qualifiers, then split off the last parenthesised group.
        body=$(printf '%s\n' "$entity" | sed -E 's/( const| volatile| &&| &)+$//')
        split=$(awk -v s="$body" 'BEGIN {
            depth = 0
            for (i = length(s); i > 0; --i) {
                c = substr(s, i, 1)
                if (c == ")") ++depth
                else if (c == "(" && --depth == 0) { print i; exit }
            }
        }')
        name=${body:0:$((split - 1))}
        redeclaration="OmbxExportProbe $body;"
        ;;
    *)
        name=$entity
        redeclaration="extern OmbxExportProbe $entity;"
        ;;
    esac
    if is_specialisation "$name"; then
        continue
    fi
    scope=$(scope_of "$name")
    if [ -n "$scope" ]; then
        {
            echo "namespace OmbxExportProbeScope${#names[@]} = $scope;"
            echo "static_assert(sizeof($scope) > 0, \"\");"
            echo "namespace $scope { ${redeclaration/"$scope::"/} }"
        } >>"$probe"
        kind=scoped
    else
        printf '%s\n' "$redeclaration" >>"$probe"
        kind=redeclare
    fi
    kinds+=("$kind")
    names+=("$demangled")
    lines+=("$next_line")
    next_line=$(($(wc -l <"$probe") + 1))
done <"$work/missing"

# Diagnostics by probe line; the compiler's verdict on each line decides.
"$cxx" -std=c++17 -fsyntax-only -fmax-errors=0 -I"$src" "$probe" 2>"$work/diagnostics" || true
base=$(basename "$probe")
# An error outside the probe lines means the headers themselves did not
# compile together, and no verdict can be trusted.
if grep -E ": (fatal )?error:" "$work/diagnostics" |
    awk -v probe="$base" -v first="$first" '
        { split($0, at, ":") }
        at[1] !~ ("(^|/)" probe "$") || at[2] + 0 < first { bad = 1 }
        END { exit !bad }'; then
    echo "exports: the headers under $src do not compile together:" >&2
    cat "$work/diagnostics" >&2
    exit 2
fi

faults=0
reported=""
for i in "${!names[@]}"; do
    at=${lines[$i]}
    kind=${kinds[$i]}
    if [ "$kind" = scoped ]; then
        if grep -qE "$base:$at:[0-9]+: (fatal )?error" "$work/diagnostics"; then
            kind=class
            at=$((at + 1))
        else
            kind=redeclare
            at=$((at + 2))
        fi
    fi
    errors=$(grep -E "$base:$at:[0-9]+: (fatal )?error" "$work/diagnostics" || true)
    fault=0
    if [ "$kind" = class ]; then
        [ -z "$errors" ] && fault=1
    elif printf '%s\n' "$errors" |
        grep -qE "ambiguating new declaration|conflicting declaration|different kind of (entity|symbol)|differ only in their return type|with a different type|conflicting types"; then
        fault=1
    fi
    # A constructor or destructor has several symbols: it is named once.
    if [ $fault -eq 1 ] && [[ $reported != *"|${names[$i]}|"* ]]; then
        echo "not exported: ${names[$i]}"
        reported="$reported|${names[$i]}|"
        faults=$((faults + 1))
    fi
done

if [ $faults -ne 0 ]; then
    echo "exports: $faults declaration(s) of headers under $src are missing from $(basename "$shared");" \
        "mark them OMBX_EXPORT"
    exit 1
fi
echo "exports: all $defined global definitions declared in headers are exported" \
    "($(wc -l <"$work/missing") defined only in source files)"
