#!/usr/bin/env bash
# Compile check of the macOS backend on a machine without macOS: every Objective-C++ file of
# src/platform/cocoa/ is compiled with clang (-fsyntax-only) against GNUstep's AppKit and
# Foundation headers, plus src/platform/cocoa/compat/, our own declarations of what GNUstep
# lacks (WebKit, Launch Services, libdispatch and the newer AppKit members the backend uses).
# Fails on any error or warning in our code.
#
# Usage: tools/cocoa_compile_check.sh [repository root]
# Needs: clang++, gnustep-config (libgnustep-base-dev, libgnustep-gui-dev) and the GNU
# Objective-C runtime headers (gobjc++).
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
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

flags=(
  -x objective-c++ -std=c++20 -fsyntax-only
  -fobjc-runtime=gcc -fblocks
  -I "$root/src"
  -isystem "$compat"
  "${gnustep_flags[@]}"
  -idirafter "$gcc_include"
  -Wall -Wextra -Wpedantic -Wshadow -Werror
  # GNUstep's headers trip these in code that merely includes them.
  -Wno-gnu-zero-variadic-macro-arguments -Wno-variadic-macros
)

shopt -s nullglob
sources=("$backend"/*.mm "$root/src/program/main_macos.mm")
((${#sources[@]})) || fail "no Objective-C++ sources in $backend"

failed=0
for source in "${sources[@]}"; do
  if "$cxx" "${flags[@]}" "$source"; then
    echo "ok      ${source#"$root"/}"
  else
    echo "FAILED  ${source#"$root"/}"
    failed=$((failed + 1))
  fi
done

echo "cocoa compile check: $((${#sources[@]} - failed)) passed, $failed failed"
((failed == 0))
