#!/usr/bin/env bash
# Writes the recognition test utterances into OUT: espeak-ng speech as 8 kHz mono 16-bit WAV.
#   OUT/reference/NN-<command>.wav   one take per command, recorded into the test project
#   OUT/takes/<command>-N.wav        further takes of each command at other speeds and pitches
#   OUT/takes/<word>.wav             words that are none of the commands (must be rejected)
# Needs espeak-ng and sox (scripts/install-deps.sh). Deterministic for a given espeak-ng.
set -euo pipefail
out=${1:?usage: make-utterances.sh OUT}
mkdir -p "$out/reference" "$out/takes"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

say() {  # say VOICE SPEED PITCH TEXT FILE
  espeak-ng -v "$1" -s "$2" -p "$3" -w "$tmp/raw.wav" "$4"
  # Trimmed to a short lead-in and tail, as a board's word finder would leave it.
  sox "$tmp/raw.wav" -r 8000 -c 1 -b 16 -e signed-integer "$5" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0.15 0.2
}

commands=("lights on" "lights off" "open the door" "play music" "call home")
# The same speaker on other days: other speeds and pitches, one take with another voice colour.
takes=("en 130 40" "en 175 60" "en 150 30" "en+m3 150 50")
n=1
for c in "${commands[@]}"; do
  file=${c// /-}
  say en 150 50 "$c" "$out/reference/$(printf '%02d' "$n")-$file.wav"
  t=1
  for take in "${takes[@]}"; do
    read -r voice speed pitch <<<"$take"
    say "$voice" "$speed" "$pitch" "$c" "$out/takes/$file-$t.wav"
    t=$((t + 1))
  done
  n=$((n + 1))
done
for w in "weather" "good morning" "seven" "banana"; do
  say en 150 50 "$w" "$out/takes/${w// /-}.wav"
done
