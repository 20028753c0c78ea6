#!/usr/bin/env bash
# Sets up, builds and starts dovra. Without a display it starts inside a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

app=build/release/dovra
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found; starting dovra inside a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$app" "$@"
fi
exec "$app" "$@"
