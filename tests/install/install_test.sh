#!/bin/bash
# Installs the build into a temporary prefix and uses it as a user would:
# every file in its place, the C example host built with pkg-config and with
# find_package(KEL), run from a folder without a catalogue, and kelmask.
#   install_test.sh BUILD_DIR SOURCE_DIR LIBDIR
set -euo pipefail
build=$1 source=$2 libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

fail() { echo "install test: $*" >&2; exit 1; }
for f in "$libdir/libKELProvider10.so" "$libdir/libVRAXDataCnvLib.so" "$libdir/libVRAXTraceLib.so" \
         "$libdir/libVRAXOSLib.so" "$libdir/libKELCCNPrvLib.so" "$libdir/libKELNIDPrvLib.so" \
         "$libdir/libKELEMLPrvLib.so" "$libdir/libKELHASHPrvLib.so" "$libdir/libKELCOLPrvLib.so" \
         "$libdir/libKELAGEPrvLib.so" "$libdir/libKELLKPPrvLib.so" "$libdir/libVRAXLDSTRXLib.so" \
         "$libdir/VRAXErrMsgs_EN.xml" include/kel_provider.h include/kel_opr_ccn.h include/kel_lds.h \
         bin/kelmask "$libdir/pkgconfig/kel.pc" "$libdir/cmake/KEL/KELConfig.cmake" \
         "$libdir/cmake/KEL/KELConfigVersion.cmake"; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
# Test plug-ins stay out of an installed tree.
! ls "$prefix/$libdir" | grep -q TST || fail "a test plug-in was installed"

# The C example against the installed tree, flags from pkg-config.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
cc -std=c99 -pedantic-errors -Wall -o "$work/c_host" "$source/examples/c_host/main.c" \
    $(pkg-config --cflags --libs kel) -Wl,-rpath,"$prefix/$libdir"
# Run from an empty folder: the catalogue is found beside the framework, the
# provider by its short name in lower case.
mkdir "$work/run" && cd "$work/run"
"$work/c_host" - ccn > "$work/c_host.out" || { cat "$work/c_host.out"; fail "c_host failed"; }
grep -q "^done$" "$work/c_host.out" || fail "c_host did not finish"
grep -q "KEL[0-9]*E: " "$work/c_host.out" || { cat "$work/c_host.out"; fail "no formatted message"; }

# The same host through the CMake package.
mkdir "$work/cmake-host"
cat > "$work/cmake-host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(kel_c_host C)
find_package(KEL 1 REQUIRED)
add_executable(c_host "$source/examples/c_host/main.c")
target_link_libraries(c_host PRIVATE KEL::KELProvider10)
CMAKE
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_RPATH="$prefix/$libdir" > "$work/cmake.log" || { cat "$work/cmake.log"; fail "find_package(KEL)"; }
cmake --build "$work/cmake-host/build" > "$work/cmake-build.log" || { cat "$work/cmake-build.log"; fail "build"; }
"$work/cmake-host/build/c_host" - CCN | grep -q "^done$" || fail "c_host built with find_package failed"

# kelmask from the tree: its libraries by RPATH, the catalogue beside them.
"$prefix/bin/kelmask" --version | grep -q "kelmask" || fail "kelmask --version"
masked=$("$prefix/bin/kelmask" mask CCN 4111111111111111)
[ ${#masked} -eq 16 ] && [ "$masked" != 4111111111111111 ] || fail "kelmask mask CCN gave '$masked'"
echo "install test: ok"
