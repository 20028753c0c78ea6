#!/usr/bin/env bash
# Compile check of the macOS backend on a machine without macOS: every Objective-C++ file of
# src/platform/cocoa/ is compiled with clang (-fsyntax-only) against GNUstep's AppKit and
# Foundation headers, plus src/platform/cocoa/compat/, our own declarations of what GNUstep
# lacks (WebKit, Launch Services, libdispatch and the newer AppKit members the backend uses).
# Fails on any error or warning in our code.
#
# Each file is checked twice:
# - "gnustep": as GNUstep itself is built here, with the GNU runtime and manual reference
#   counting;
# - "arc": by the rules the Mac build compiles with: ARC (-fobjc-arc, as cmake/MacBundle.cmake
#   sets it) and the oldest macOS the product supports as deployment target, so any API
#   newer than that (compat/ declares each with Apple's availability) must be guarded by
#   @available (-Wunguarded-availability). ARC needs a runtime that has it and availability
#   an Apple target, so this pass names macOS and Apple's runtime. Nothing is generated, and
#   the headers read are still this machine's, in its own search order and with its own
#   platform macros, so GNUstep and the C library take the same paths as in the first pass.
#   GNUstep's headers need no change for it; the GNU runtime's one inline function that
#   reads through `id` is set aside (compat/objc/runtime.h).
#
# Usage: tools/cocoa_compile_check.sh [repository root [source...]]
# Without sources, every .mm of the backend and the macOS main are checked.
# Needs: clang++, gnustep-config (libgnustep-base-dev, libgnustep-gui-dev) and the GNU
# Objective-C runtime headers (gobjc++).
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
shift $(($# > 0 ? 1 : 0))
backend="$root/src/platform/cocoa"
compat="$backend/compat"
cxx="${COCOA_CHECK_CXX:-clang++}"

fail() {
  echo "cocoa compile check: $*" >&2
  exit 1
}

command -v "$cxx" >/dev/null || fail "$cxx not found (install clang)"
command -v gnustep-config >/dev/null ||
  fail "gnustep-config not found (install libgnustep-base-dev libgnustep-gui-dev gobjc++)"

# The GNU Objective-C runtime headers (objc/objc.h, objc/runtime.h) ship with gobjc in GCC's
# own include directory. It also holds GCC's versions of the compiler headers (stddef.h ...),
# so it goes last in the search order, after clang's.
gcc_include=""
for candidate in "$(gcc -print-file-name=include 2>/dev/null || true)" \
  /usr/lib/gcc/x86_64-linux-gnu/12/include; do
  if [[ -n "$candidate" && -f "$candidate/objc/objc.h" ]]; then
    gcc_include="$candidate"
    break
  fi
done
[[ -n "$gcc_include" ]] || fail "objc/objc.h of the GNU runtime not found (install gobjc++)"

# GNUstep's flags, less what does not fit a syntax check with clang: its runtime choice
# (we name the GCC runtime ourselves), dependency files, and the current directory.
# Its header directories become system directories, so only our own code is held to -Werror.
gnustep_flags=()
for flag in $(gnustep-config --objc-flags); do
  case "$flag" in
    -fobjc-runtime=* | -MMD | -MP | -I. | -g | -O*) ;;
    -I*) gnustep_flags+=(-isystem "${flag#-I}") ;;
    -W*) ;;
    *) gnustep_flags+=("$flag") ;;
  esac
done

common_flags=(
  -x objective-c++ -std=c++20 -fsyntax-only -fblocks
  -I "$root/src"
  -isystem "$compat"
  "${gnustep_flags[@]}"
  -idirafter "$gcc_include"
  -Wall -Wextra -Wpedantic -Wshadow -Werror
  # GNUstep's headers trip these in code that merely includes them.
  -Wno-gnu-zero-variadic-macro-arguments -Wno-variadic-macros
)

gnustep_pass=(-fobjc-runtime=gcc)

# ---- The ARC pass ----
macos_minimum="$(sed -n 's/^set(DOVRA_MACOS_MINIMUM_VERSION "\([0-9.]*\)".*/\1/p' \
  "$root/cmake/MacBundle.cmake")"
[[ -n "$macos_minimum" ]] || fail "DOVRA_MACOS_MINIMUM_VERSION not found in cmake/MacBundle.cmake"

# This machine's header search list for C++, in order (the C++ library, clang's own headers,
# the C library), which an Apple target would not look in by itself.
host_includes=()
while IFS= read -r directory; do
  host_includes+=(-isystem "$directory")
done < <("$cxx" -x c++ -std=c++20 -E -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/{s/^ \(\/.*\)$/\1/p}')
((${#host_includes[@]})) || fail "could not read $cxx's header search list"

case "$(uname -m)" in
  aarch64 | arm64) apple_arch=arm64 ;;
  *) apple_arch="$(uname -m)" ;;
esac

arc_pass=(
  -target "$apple_arch-apple-macos$macos_minimum" -fobjc-runtime="macosx-$macos_minimum"
  -fobjc-arc -Wunguarded-availability
  -nostdinc -nostdinc++ "${host_includes[@]}"
  # The host's platform, not Apple's, for every header that asks.
  -U__APPLE__ -U__MACH__ -U__APPLE_CC__ -D__linux__ -D__linux -D__gnu_linux__ -D__unix__
  -D__unix -D__ELF__ -D_GNU_SOURCE
  # Apple's nullability spellings, which clang predefines for Apple targets, are names of
  # the C library's own macros.
  -U__nonnull -U__nullable -U__null_unspecified
)

shopt -s nullglob
sources=("$@")
((${#sources[@]})) || sources=("$backend"/*.mm "$root/src/program/main_macos.mm")
((${#sources[@]})) || fail "no Objective-C++ sources in $backend"

checks=0
failed=0
check() {
  local pass="$1" source="$2"
  shift 2
  checks=$((checks + 1))
  if "$cxx" "${common_flags[@]}" "$@" "$source"; then
    printf "ok      %-8s %s\n" "$pass" "${source#"$root"/}"
  else
    printf "FAILED  %-8s %s\n" "$pass" "${source#"$root"/}"
    failed=$((failed + 1))
  fi
}

for source in "${sources[@]}"; do
  check gnustep "$source" "${gnustep_pass[@]}"
  check arc "$source" "${arc_pass[@]}"
done

echo "cocoa compile check: $((checks - failed)) passed, $failed failed"
((failed == 0))
