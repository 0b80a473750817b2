#!/usr/bin/env bash
# Checks that no symbol a library defines for others to link against can
# clash with a name of the application's own: every defined external symbol
# (strong or weak, hidden or not) must belong to the library, to the standard
# library or to the compiler. An application that defines a global of the
# same name would otherwise fail to link the archive ("multiple definition"),
# or, through the shared library, have the library's own references bound to
# its symbol.
#
# Usage: check_global_names.sh LIBRARY...
#
# The libraries are static archives (every external symbol of their objects,
# hidden ones included, since a static link sees them all) or shared
# libraries (their exported symbols). A symbol is judged by the outermost
# name it carries, read from its mangling:
#   - a member of a namespace or class (a function, a variable, a static
#     local, its guard variable, a thunk), a class's vtable, VTT or type
#     info: allowed when that outermost name is one of the library's (below),
#     the standard library's std, or one that the language reserves for the
#     implementation (beginning with two underscores or with an underscore
#     and a capital: __gnu_cxx, __cxxabiv1, ...);
#   - a variable or function at global scope: allowed when its name carries
#     one of the library's prefixes or is reserved, or when it is a function (an operator
#     too) whose parameters or template arguments name a type of the library,
#     which no application's function can have; the standard library's
#     operators new and delete pass when weak (the placement forms of <new>,
#     where they are not inlined), never as a strong replacement;
#   - the type info of a type without a name of its own (pointer, reference,
#     function, array, built-in): by the outermost names it carries, allowed
#     when one of them is the library's or all are allowed;
#   - a C name: allowed when it carries one of the library's prefixes, or is
#     reserved for the implementation (__cxa..., __gxx_personality...,
#     _GLOBAL__..., __clang_call_terminate); the compiler's symbols that stand
#     beside another ("DW.ref.", exception-handling data of the archive;
#     "__odr_asan.", AddressSanitizer's marker of a global) are judged by the
#     name they stand for.
# The library's names: those beginning KV, OMBX, SDK or TR, libOMBX, and its
# namespace ombx. zlib's are not allowed: the library links the system's zlib
# and exports none of it (check_api_functions.sh holds that too). A symbol
# whose mangling the check cannot read is reported as unreadable.
#
# Needs bash, nm (binutils) and c++filt.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 1 ]; then
    echo "usage: $0 LIBRARY..." >&2
    exit 2
fi

faults=0
total=0
for library in "$@"; do
    if readelf -h "$library" 2>/dev/null | grep -q 'Type:.*DYN'; then
        symbols=$(nm -D --defined-only "$library")
    else
        symbols=$(nm --defined-only --extern-only "$library")
    fi
    # One line per symbol: its verdict ("ok" or "fault"), the outermost name
    # and the symbol.
    verdicts=$(printf '%s\n' "$symbols" | awk 'NF == 3 { print $3, $2 }' | sort -u | awk '
function library_name(n) { return n ~ /^(KV|OMBX|SDK|TR)/ || n == "libOMBX" || n == "ombx" }
function support_name(n) { return n == "std" || n ~ /^(__|_[A-Z])/ }
function allowed(n) { return library_name(n) || support_name(n) }
# Marks the symbol unreadable; answers a position past its end, which ends
# every reading loop.
function unread() { UNREAD = 1; return length(S) + 1 }

# Reads the number at i into NUM (skipping the "n" of a negative one);
# answers the position after it.
function number(i,   j) {
    if (substr(S, i, 1) == "n") ++i
    for (j = i; substr(S, j, 1) ~ /[0-9]/; ++j) {}
    NUM = substr(S, i, j - i) + 0
    return j
}

# A source name (its length, then itself) at i; the name goes to NAME.
function source_name(i) {
    i = number(i)
    NAME = substr(S, i, NUM)
    if (length(NAME) != NUM || NUM == 0) return unread()
    return i + NUM
}

# Notes an outermost name that a type carries.
function carries(n) {
    if (FIRST == "") FIRST = n
    if (library_name(n)) LIBRARY_TYPE = 1
    else if (!support_name(n)) FOREIGN = FOREIGN (FOREIGN == "" ? "" : ",") n
}

# Skips "B <name>" ABI tags at i.
function abi_tags(i) {
    while (substr(S, i, 1) == "B") i = source_name(i + 1)
    return i
}

# Template arguments "I ... E" at i, when there are any.
function template_args(i) {
    return substr(S, i, 1) == "I" ? arguments(i + 1) : i
}

# Template arguments from i up to and with their "E"; a pack "J ... E" is a
# list of its own.
function arguments(i,   c) {
    while (i <= length(S) && substr(S, i, 1) != "E") {
        c = substr(S, i, 1)
        if (c == "L") i = literal(i)
        else if (c == "J") i = arguments(i + 1)
        else if (c == "X") i = expression(i)
        else i = type(i)
    }
    return i + 1
}

# A literal "L <type> <value> E", or "L _Z <encoding> E" (the address of
# an entity), at i.
function literal(i,   j) {
    if (substr(S, i + 1, 2) == "_Z") {
        i += 3
        i = substr(S, i, 1) == "N" ? nested(i + 1) : template_args(source_name(i))
        while (i <= length(S) && substr(S, i, 1) != "E") i = type(i)
        return i + 1
    }
    i = type(i + 1)
    j = index(substr(S, i), "E")
    return j == 0 ? unread() : i + j
}

# An expression "X ... E" at i, of the forms a template argument takes here:
# an address ("ad"), a literal, a template parameter.
function expression(i,   c) {
    ++i
    while (i <= length(S) && substr(S, i, 1) != "E") {
        c = substr(S, i, 1)
        if (substr(S, i, 2) == "ad") i += 2
        else if (c == "L") i = literal(i)
        else if (c == "T") i = substitution(i)
        else return unread()
    }
    return i + 1
}

# A substitution "S_", "S <seq> _" or an abbreviation of the standard library
# (St, Sa, Sb, Ss, Si, So, Sd) at i; sets STD for an abbreviation.
function substitution(i,   c, j) {
    c = substr(S, i + 1, 1)
    STD = 0
    if (c ~ /[tabsiod]/) { STD = 1; return i + 2 }
    j = index(substr(S, i + 1), "_")
    if (j == 0 || substr(S, i + 1, j - 1) !~ /^[0-9A-Z]*$/) return unread()
    return i + 1 + j
}

# The components of a nested name after its "N", up to and with its "E"; the
# first one is the outermost name.
function nested(i,   first, c) {
    while (substr(S, i, 1) ~ /[rVK]/) ++i
    if (substr(S, i, 1) ~ /[RO]/) ++i
    first = 1
    while (i <= length(S) && substr(S, i, 1) != "E") {
        c = substr(S, i, 1)
        if (c ~ /[0-9]/) {
            i = source_name(i)
            if (first) carries(NAME)
        } else if (c == "S") {
            i = substitution(i)
            if (first && STD) carries("std")
        } else if (c == "I") {
            i = template_args(i)
        } else if (c == "B") {
            i = abi_tags(i)
        } else if (c == "T") {
            i = substitution(i)  # a template parameter, read as a substitution
        } else if (c == "U") {
            i = unnamed(i)
        } else if (!first && substr(S, i, 2) ~ /^[a-z][a-z]$/) {
            i += 2  # an operator, a member of the scope before it
        } else {
            return unread()
        }
        first = 0
    }
    return i + 1
}

# An unnamed type at i: a closure "Ul <parameters> E [<n>] _" or "Ut [<n>] _".
function unnamed(i,   j) {
    if (substr(S, i, 2) == "Ul") {
        i += 2
        while (i <= length(S) && substr(S, i, 1) != "E") i = type(i)
        ++i
    } else if (substr(S, i, 2) == "Ut") {
        i += 2
    } else {
        return unread()
    }
    j = index(substr(S, i), "_")
    if (j == 0 || substr(S, i, j - 1) !~ /^[0-9]*$/) return unread()
    return i + j
}

# A type local to a function, "Z <function> E <name> [<discriminator>]", at
# i: the names of the function count as those of the type.
function local_name(i,   c) {
    c = substr(S, ++i, 1)
    if (c == "Z") i = local_name(i)  # the function is local itself
    else if (c == "N") i = nested(i + 1)
    else {
        i = source_name(i)
        carries(NAME)
        i = template_args(i)
    }
    while (i <= length(S) && substr(S, i, 1) != "E") i = type(i)
    ++i
    if (substr(S, i, 1) == "N") i = nested(i + 1)
    else if (substr(S, i, 1) == "U") i = unnamed(i)
    else i = template_args(source_name(i))
    if (substr(S, i, 2) ~ /^_[0-9]$/) i += 2
    return i
}

# One type at i: the outermost names it carries go through carries().
function type(i,   c) {
    c = substr(S, i, 1)
    if (c ~ /[PROKVrCG]/) return type(i + 1)
    if (c ~ /[vwbcahstijlmxynofdegz]/) return i + 1
    if (c == "u") return source_name(i + 1)
    if (c == "D") {
        c = substr(S, i + 1, 1)
        if (c == "p") return type(i + 2)
        if (c ~ /[nisaucfdeh]/) return i + 2
        return unread()
    }
    if (c == "F") {
        ++i
        if (substr(S, i, 1) == "Y") ++i
        while (i <= length(S) && substr(S, i, 1) != "E") {
            if (substr(S, i, 2) ~ /^[RO]E$/) ++i
            else i = type(i)
        }
        return i + 1
    }
    if (c == "A") {
        i = number(i + 1)
        if (substr(S, i, 1) != "_") return unread()
        return type(i + 1)
    }
    if (c == "M") return type(type(i + 1))
    if (c == "N") return nested(i + 1)
    if (c == "S") {
        if (substr(S, i + 1, 1) == "t") {
            carries("std")
            return template_args(abi_tags(source_name(i + 2)))
        }
        return template_args(substitution(i))
    }
    if (c == "T") return template_args(substitution(i))
    if (c == "Z") return local_name(i)
    if (c ~ /[0-9]/) {
        i = source_name(i)
        carries(NAME)
        return template_args(abi_tags(i))
    }
    return unread()
}

# Judges one symbol; sets OUTER to its outermost name and answers 1 when it
# is allowed.
function judge(sym,   i, c, two, local) {
    S = ""; UNREAD = 0; LIBRARY_TYPE = 0; FOREIGN = ""; FIRST = ""
    sub(/^(DW\.ref|__odr_asan)\./, "", sym)
    if (sym !~ /^_Z/) {
        OUTER = sym
        return allowed(sym)
    }
    S = substr(sym, 3)
    i = 1
    # Special names before the entity: thread-local wrappers, guard variables,
    # reference temporaries, thunks, and entities local to a function (judged
    # by the function).
    local = 0
    for (;;) {
        two = substr(S, i, 2)
        if (two ~ /^T[HW]$/ || two ~ /^G[VR]$/) i += 2
        else if (two == "Th") i = number(i + 2) + 1
        else if (two == "Tv") i = number(number(i + 2) + 1) + 1
        else if (substr(S, i, 1) == "Z") { ++i; local = 1 }
        else break
    }
    # Vtables, VTTs, type info and its name, construction vtables: judged by
    # the (first) type they are of. A class is judged by its outermost name;
    # a type without a name of its own by the names it carries.
    if (two ~ /^T[VTISC]$/) {
        i += 2
        c = substr(S, i, 1)
        type(i)
        if (UNREAD) return 0
        if (c ~ /[0-9NS]/) {
            OUTER = FIRST
            return allowed(FIRST)
        }
        OUTER = FOREIGN == "" ? "(a type of allowed names)" : FOREIGN
        return LIBRARY_TYPE || FOREIGN == ""
    }
    c = substr(S, i, 1)
    if (c == "N") {
        ++i
        while (substr(S, i, 1) ~ /[rVKRO]/) ++i
        if (substr(S, i, 2) ~ /^S[tabsiod]$/) OUTER = "std"
        else if (substr(S, i, 1) ~ /[0-9]/) { source_name(i); OUTER = NAME }
        else unread()
        return !UNREAD && allowed(OUTER)
    }
    if (substr(S, i, 2) ~ /^S[tabsiod]$/) { OUTER = "std"; return 1 }
    # At global scope: a name, or an operator (two letters, "cv <type>" or
    # "li <name>").
    if (c ~ /[0-9]/) {
        i = source_name(i)
        OUTER = NAME
        i = abi_tags(i)
        if (allowed(OUTER)) return !UNREAD
    } else if (substr(S, i, 2) ~ /^[a-z][a-zA-Z]$/) {
        two = substr(S, i, 2)
        OUTER = "operator " two
        i = two == "cv" ? type(i + 2) : two == "li" ? source_name(i + 2) : i + 2
    } else {
        unread()
        return 0
    }
    # What follows the name: template arguments and the function type (up to
    # the "E" that ends a function whose local entity this is).
    i = template_args(i)
    while (i <= length(S) && !(local && substr(S, i, 1) == "E")) i = type(i)
    return !UNREAD && LIBRARY_TYPE
}

{
    ok = judge($1)
    if (UNREAD) OUTER = "unreadable " $1
    # Operators new and delete of the standard library: the placement forms
    # come inline from <new> (weak where not inlined). A strong definition
    # would replace those of the application and is reported.
    if (!ok && OUTER ~ /^operator (nw|na|dl|da)$/ && $2 ~ /^[WV]$/) ok = 1
    printf "%s\t%s\t%s\n", ok ? "ok" : "fault", OUTER, $1
}')
    count=$(printf '%s\n' "$verdicts" | grep -c . || true)
    total=$((total + count))
    # One report per outermost name, with its first symbol as an example.
    report=$(printf '%s\n' "$verdicts" | awk -F '\t' '$1 == "fault" {
        if (!($2 in n)) { order[++names] = $2; example[$2] = $3 }
        ++n[$2]
    }
    END { for (k = 1; k <= names; ++k) printf "%s\t%d\t%s\n", order[k], n[order[k]], example[order[k]] }' |
        sort)
    if [ -n "$report" ]; then
        while IFS=$'\t' read -r name symbols example; do
            echo "global name: $name in $(basename "$library")"
            echo "    $symbols symbol(s), e.g. $(printf '%s\n' "$example" | c++filt)"
            faults=$((faults + 1))
        done <<<"$report"
    fi
done

if [ $faults -ne 0 ]; then
    echo "global names: $faults name(s) outside the library's prefixes, its namespace ombx, the standard library's" \
        "and the compiler's; move them into namespace ombx"
    exit 1
fi
echo "global names: all $total defined external symbols of" "${@##*/}" \
    "carry the library's, the standard library's or the compiler's names"
