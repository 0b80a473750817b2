#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses it as an application
# would: checks the installed files (the versioned shared library and its
# links, the static archive, a closed set of headers), then builds the tiny
# consumers in consumer/ (one C, one C++) through the CMake package and
# through the pkg-config files, against the shared library and against the
# static archive, and the strict consumers with the stricter warning flags
# that applications use, and runs each. Removes the prefix and every build on
# exit. The build directory's install manifest, which `cmake --install`
# rewrites and a user's uninstall reads, is left as it was: restored byte for
# byte, or removed again when there was none.
#
# Usage: check_install.sh BUILD_DIR
# The compilers and flags come from CC, CXX, CFLAGS, CXXFLAGS and LDFLAGS
# (a sanitizer build passes its own), the generator from CMAKE_GENERATOR.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
here=$(cd "$(dirname "$0")" && pwd)
CC=${CC:-cc}
CXX=${CXX:-c++}
export CC CXX

work=$(mktemp -d "${TMPDIR:-/tmp}/ombx_install_XXXXXX")
prefix=$work/prefix
run=$work/run
mkdir -p "$run"

fail() {
    echo "install: $*" >&2
    exit 1
}

# The manifest names what the user installed from this build: it is kept
# aside and put back after the install into the temporary prefix, on every
# way out.
manifest=$build/install_manifest.txt
kept=$work/install_manifest.kept
manifest_state() {
    if [ -e "$manifest" ]; then sha256sum <"$manifest"; else echo absent; fi
}
manifest_before=$(manifest_state)
if [ -e "$manifest" ]; then cp -p "$manifest" "$kept"; fi
restore_manifest() {
    if [ -e "$kept" ]; then cp -p "$kept" "$manifest"; else rm -f "$manifest"; fi
}
trap 'restore_manifest; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
restore_manifest

# The shared library under its versioned name, with the SONAME link and the
# development link beside it, and the static archive under the same name.
pc=$(find "$prefix" -name ombx.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || fail "no ombx.pc installed"
libdir=$(dirname "$(dirname "$pc")")
[ -f "$libdir/libOMBX.a" ] || fail "no libOMBX.a in $libdir"
[ -L "$libdir/libOMBX.so" ] || fail "libOMBX.so is not a link"
soname=$(readelf -d "$libdir/libOMBX.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname =~ ^libOMBX\.so\.[0-9]+$ ]] || fail "SONAME '$soname' has no major version"
[ -L "$libdir/$soname" ] || fail "no link $soname"
real=$(basename "$(readlink -f "$libdir/libOMBX.so")")
[[ $real =~ ^libOMBX\.so\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the library file '$real' has no full version"
[ -f "$libdir/cmake/OMBX/OMBXConfig.cmake" ] || fail "no CMake package config"
[ -f "$libdir/cmake/OMBX/OMBXConfigVersion.cmake" ] || fail "no CMake package version file"

include=$prefix/include/ombx
for header in api/ombx_api.h api/ombx_api_cpp.h; do
    [ -f "$include/$header" ] || fail "no $header under $include"
done
bash "$here/check_installed_headers.sh" "$include"

# Runs a consumer (with the arguments that follow it) from the scratch
# directory and checks that it loaded the installed library through its
# SONAME.
run_consumer() {
    local program=$1
    readelf -d "$program" | grep -q "(NEEDED).*\[$soname\]" || fail "$program does not need $soname"
    (cd "$run" && "$@") || fail "$program failed"
}

# Runs a consumer of the static archive, which must not need the shared
# library.
run_static_consumer() {
    local program=$1
    if readelf -d "$program" | grep -q '(NEEDED).*libOMBX'; then
        fail "$program needs the shared library"
    fi
    (cd "$run" && "$@") || fail "$program failed"
}

# Through the CMake package. The package's targets give the include
# directory, the library and its run path; CC, CXX and the flags reach the
# consumer's configuration from the environment.
cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS_INIT="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS_INIT="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake" >/dev/null
run_consumer "$work/cmake/ombx_consumer_c"
run_consumer "$work/cmake/ombx_consumer_cpp"
run_static_consumer "$work/cmake/ombx_consumer_c_static"
run_static_consumer "$work/cmake/ombx_consumer_cpp_static"

# Applications whose own global names are those the library's internals once
# had: a C one defines API_TOPIC and ERROR_TOPIC and links the shared
# library; a C++ one defines sleepMilliseconds, startCPUUsageMonitor and a
# class MatrixRow and links the archive and the shared library. With the
# bundled session manager (OMBX_SESSION_MANAGER; it prints its address and
# serves until its standard input ends) each opens a session.
for target in ombx_own_topics ombx_own_names ombx_own_names_static; do
    cmake --build "$work/cmake" --target "$target" >"$work/$target.log" 2>&1 ||
        fail "$target does not build: $(grep -m 3 -E 'multiple definition|error' "$work/$target.log")"
done
if [ -n "${OMBX_SESSION_MANAGER:-}" ]; then
    coproc session_manager { exec "$OMBX_SESSION_MANAGER"; }
    read -r -t 10 address <&"${session_manager[0]}" || fail "the session manager gave no address"
    run_consumer "$work/cmake/ombx_own_topics" "$address"
    run_consumer "$work/cmake/ombx_own_names" "$address"
    run_static_consumer "$work/cmake/ombx_own_names_static" "$address"
    to_session_manager=${session_manager[1]}
    exec {to_session_manager}>&-
    wait "$session_manager_PID" || true
else
    echo "install: no session manager given (OMBX_SESSION_MANAGER): the consumers with the library's former names are built, not run"
fi

# Through the pkg-config file, as a plain compiler command line.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --variable=libdir ombx)" -ef "$libdir" ] || fail "ombx.pc names another library directory"
rpath=-Wl,-rpath,$(pkg-config --variable=libdir ombx)
# Word splitting of the flags is meant.
# shellcheck disable=SC2046,SC2086
$CC -std=c99 -Wall -Wextra -Werror ${CFLAGS:-} $(pkg-config --cflags ombx) "$here/consumer/version.c" \
    -o "$work/pc_c" ${LDFLAGS:-} $(pkg-config --libs ombx) "$rpath"
# shellcheck disable=SC2046,SC2086
$CXX -std=c++17 -Wall -Wextra -Werror ${CXXFLAGS:-} $(pkg-config --cflags ombx) "$here/consumer/proxy.cpp" \
    -o "$work/pc_cpp" ${LDFLAGS:-} $(pkg-config --libs ombx) "$rpath"
run_consumer "$work/pc_c"
run_consumer "$work/pc_cpp"

# The headers under the stricter flags of consumers, through the pkg-config
# file's plain include directory (the CMake package's is a system directory,
# whose warnings compilers do not show): C89 for the C header and each
# descriptor header at its installed path, shadowing and conversion warnings
# for the C++ header.
# shellcheck disable=SC2046,SC2086
$CC -std=c89 -pedantic -Wall -Wextra -Werror ${CFLAGS:-} $(pkg-config --cflags ombx) "$here/consumer/strict.c" \
    -o "$work/strict_c" ${LDFLAGS:-} $(pkg-config --libs ombx) "$rpath" ||
    fail "the C headers do not compile with -std=c89 -pedantic -Wall -Wextra -Werror"
# shellcheck disable=SC2046,SC2086
$CXX -std=c++17 -Wall -Wextra -Wshadow -Wconversion -pedantic -Werror ${CXXFLAGS:-} $(pkg-config --cflags ombx) \
    "$here/consumer/strict.cpp" -o "$work/strict_cpp" ${LDFLAGS:-} $(pkg-config --libs ombx) "$rpath" ||
    fail "the C++ header does not compile with -Wall -Wextra -Wshadow -Wconversion -pedantic -Werror"
run_consumer "$work/strict_c"
run_consumer "$work/strict_cpp"

# The names of the commands, events and codes, used by a C89 program that is
# also compiled as C++, both with the conversion and sign warnings on.
# shellcheck disable=SC2046,SC2086
$CC -std=c89 -pedantic -Wall -Wextra -Wshadow -Wconversion -Werror ${CFLAGS:-} $(pkg-config --cflags ombx) \
    "$here/consumer/names.c" -o "$work/names_c" ${LDFLAGS:-} $(pkg-config --libs ombx) "$rpath" ||
    fail "the C names of the numbers do not compile with -std=c89 -pedantic -Wshadow -Wconversion -Werror"
# shellcheck disable=SC2046,SC2086
$CXX -std=c++17 -pedantic -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Werror ${CXXFLAGS:-} \
    $(pkg-config --cflags ombx) -x c++ "$here/consumer/names.c" -x none -o "$work/names_cpp" ${LDFLAGS:-} \
    $(pkg-config --libs ombx) "$rpath" ||
    fail "the C names of the numbers do not compile as C++ with -Wshadow -Wconversion -Wsign-conversion -Werror"
run_consumer "$work/names_c"
run_consumer "$work/names_cpp"

# The static archive with ombx.pc's static flags, the archive named in place
# of -lOMBX (the linker takes the shared library beside it otherwise): from
# C++ and from C, whose link brings no C++ runtime of its own.
static_libs=$(pkg-config --static --libs ombx)
[[ " $static_libs " == *" -lz "* ]] || fail "pkg-config --static gives no -lz: $static_libs"
# shellcheck disable=SC2046,SC2086
$CXX -std=c++17 ${CXXFLAGS:-} $(pkg-config --cflags ombx) "$here/consumer/proxy.cpp" \
    -o "$work/static_cpp" ${LDFLAGS:-} ${static_libs/-lOMBX/-l:libOMBX.a}
# shellcheck disable=SC2046,SC2086
$CC -std=c99 ${CFLAGS:-} $(pkg-config --cflags ombx) "$here/consumer/version.c" \
    -o "$work/static_c" ${LDFLAGS:-} ${static_libs/-lOMBX/-l:libOMBX.a} >"$work/static_c.log" 2>&1 ||
    fail "a C program does not link the archive with ombx.pc's static flags: $(grep -c 'undefined reference' "$work/static_c.log") undefined references"
run_static_consumer "$work/static_cpp"
run_static_consumer "$work/static_c"

# The static archive through ombx-static.pc, which names it: no --static and
# no substitution.
pkg-config --exists ombx-static || fail "no ombx-static.pc installed"
# shellcheck disable=SC2046,SC2086
$CC -std=c99 -Wall -Wextra -Werror ${CFLAGS:-} $(pkg-config --cflags ombx-static) "$here/consumer/version.c" \
    -o "$work/pcs_c" ${LDFLAGS:-} $(pkg-config --libs ombx-static)
# shellcheck disable=SC2046,SC2086
$CXX -std=c++17 -Wall -Wextra -Werror ${CXXFLAGS:-} $(pkg-config --cflags ombx-static) "$here/consumer/proxy.cpp" \
    -o "$work/pcs_cpp" ${LDFLAGS:-} $(pkg-config --libs ombx-static)
run_static_consumer "$work/pcs_c"
run_static_consumer "$work/pcs_cpp"

[ "$(manifest_state)" = "$manifest_before" ] || fail "the build directory's install_manifest.txt was changed"

echo "install: the library installs, and C and C++ consumers of the shared library and of the archive build and run with CMake and with pkg-config"
