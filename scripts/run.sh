#!/usr/bin/env bash
# Installs, builds and starts the editor. Unless VOCORA_BOARD=none is set, the virtual board
# is started first (with the sample utterances) as the default device and stopped afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin="$root/build/bin"

board_pid=""
cleanup() { [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ "${VOCORA_BOARD:-virtual}" != "none" ] && [ -x "$bin/vocora-board" ]; then
  # A board released by a double click on the USB icon plugs itself in again after 5 s,
  # as a real one would after being unplugged and plugged back.
  # Its protocol log goes to a file; the terminal keeps only real errors.
  "$bin/vocora-board" --utterances "$root/devicelib/samples" --replug-after 5000 \
    --log "$root/build/vocora-board.log" &
  board_pid=$!
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the editor under xvfb-run (nothing will be visible)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/vocora" "$@"
else
  "$bin/vocora" "$@"
fi
