#!/usr/bin/env bash
# Installs, builds and runs the whole test suite, then the sanitizer runs: every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, the device link under ThreadSanitizer
# (scripts/sanitize.sh; VOCORA_SANITIZE=0 skips them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure -j 2 "$@")
if [ "${VOCORA_SANITIZE:-1}" != "0" ]; then
  "$root/scripts/sanitize.sh"
fi
