#!/usr/bin/env bash
# Sets up, builds and starts dovra. Without a display it starts inside a virtual one.
# `tools/run.sh --demo` builds the demo variant instead and opens the demo front end
# (demo/www), which demo/serve.py serves on loopback for as long as dovra runs.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=release
if [[ "${1:-}" == "--demo" ]]; then
  preset=demo
  shift
fi

tools/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

app=build/$preset/dovra
run=("$app" "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found; starting dovra inside a virtual X display (Xvfb)."
  run=(xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "${run[@]}")
fi
if [[ "$preset" == release ]]; then
  exec "${run[@]}"
fi

demo_port=18472
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null; }
if port_answers; then
  echo "run: port $demo_port is in use (is another demo running?); the demo front end needs it." >&2
  exit 1
fi
python3 demo/serve.py --port "$demo_port" --dovra "$PWD/$app" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
# The page is dovra's first load: wait until the server answers.
for _ in {1..100}; do
  if port_answers; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run: the demo server did not start." >&2
    exit 1
  fi
  sleep 0.1
done
echo "run: demo front end on http://127.0.0.1:$demo_port/"
"${run[@]}"
