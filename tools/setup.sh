#!/usr/bin/env bash
# Installs every build and test dependency on a fresh Debian 12 machine (run as root,
# or with sudo available). Does nothing when everything is already installed.
#
#   tools/setup.sh           what the build and the tests need (what CI runs)
#   tools/setup.sh --bench   that, and what only the benches need: Debian's chromium (for
#                            bench/real_app.py's comparison) and npm, when no npm is on PATH
#                            (it fetches the application that bench shows)
set -euo pipefail

bench=false
case "${1-}" in
  "") ;;
  --bench) bench=true ;;
  -h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "setup: unknown option $1 (use --bench or nothing)" >&2; exit 2 ;;
esac

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # the ASan + UBSan build: clang 16 with libc++ 16 (the generation of the oldest Xcode the
  # macOS build supports) and GoogleTest's source, built there against libc++
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev googletest
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libenchant-2-dev
  # WebKit's sandbox for the web content (the program turns it on)
  bubblewrap xdg-dbus-proxy
  # end-to-end tests: virtual display, window manager, input, session bus, fixtures
  xvfb xauth openbox xdotool wmctrl x11-utils dbus dbus-x11
  python3 python3-dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 nodejs
  # an English spelling dictionary for the spelling test
  hunspell-en-us
  # macOS backend compile check
  libgnustep-base-dev libgnustep-gui-dev gobjc++
  # the Debian package and its checks
  dpkg-dev file binutils lintian appstream desktop-file-utils xdg-utils
)
if $bench; then
  # Large, and needed by no test: only here when asked for.
  packages+=(chromium)
  # A Node.js build of its own may bring npm already; Debian's nodejs does not.
  if ! command -v npm >/dev/null; then packages+=(npm); fi
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
