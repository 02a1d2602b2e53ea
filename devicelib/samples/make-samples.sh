#!/usr/bin/env bash
# Regenerates the sample utterances that the virtual board hears by default:
# espeak-ng speech, 8 kHz mono 16-bit WAV (needs espeak-ng and sox).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=1
for phrase in "lights on" "lights off" "open door"; do
  name="$(printf '%02d' "$n")-${phrase// /-}.wav"
  espeak-ng -v en -s 150 -w "$tmp/raw.wav" "$phrase"
  # 8 kHz mono 16-bit, with silence trimmed to a short lead-in and tail.
  sox "$tmp/raw.wav" -r 8000 -c 1 -b 16 -e signed-integer "$name" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0.2 0.3
  n=$((n + 1))
done
ls -l ./*.wav
