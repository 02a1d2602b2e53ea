#!/usr/bin/env bash
# Builds the editor and its tests twice more and runs them: everything with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, and the device link with ThreadSanitizer. A
# sanitizer finding fails the run. Called by scripts/test.sh (set VOCORA_SANITIZE=0 there to
# skip it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
link_targets=(tst_devicelib_link tst_devicelib_board usb_hid vocora_device vocora-board)

# run NAME FLAGS TEST-REGEX [TARGET...]: configure build-NAME with FLAGS, build the targets (all
# when none are named), run the tests.
run() {
  local name=$1 flags=$2 regex=$3 dir="$root/build-$1"
  shift 3
  local targets=("$@")
  echo "== $name: $flags"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOCORA_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$(nproc)"
  fi
  (cd "$dir" && ctest --output-on-failure -j 2 -R "$regex")
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g" '.'


# Qt, GLib and PulseAudio are not instrumented: the suppressions hide only what happens inside
# them. The board forks helper processes from a threaded process, which TSan must allow.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/devicelib/tsan.supp"
run tsan "-fsanitize=thread -g" '^tst_devicelib_link' "${link_targets[@]}"
