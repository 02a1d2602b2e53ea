#!/usr/bin/env bash
# Regenerates the sample utterances that the virtual board hears by default: espeak-ng speech
# with a little noise, 8 kHz mono 16-bit WAV (needs espeak-ng and sox). They are kept in the
# repository, so that building and packaging need neither, and the distances they give stay the
# same whatever espeak-ng a machine has.
#
# Every word has four takes, <word>-<N>.wav: the board records take 1 and, while listening,
# hears the others, so that a test on the board gives distances above 0 as a real board does
# (about 4 to 11 here, against the default threshold 15). Takes 2 to 4 are the same speaker on
# other days: slower and lower, faster and higher, another voice colour; each a bit noisier.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f ./*.wav
takes=("en 150 50 0.005" "en 130 40 0.01" "en 175 60 0.015" "en+m3 145 50 0.01")
for phrase in "lights on" "lights off" "open door"; do
  t=1
  for take in "${takes[@]}"; do
    read -r voice speed pitch noise <<<"$take"
    espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$tmp/raw.wav" "$phrase"
    # 8 kHz mono 16-bit, with silence trimmed to a short lead-in and tail.
    sox -R "$tmp/raw.wav" -r 8000 -c 1 -b 16 -e signed-integer "$tmp/word.wav" \
      silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse pad 0.2 0.3
    # Pink noise as a room has it, from a fixed seed (-R) so that a run repeats the last.
    sox -R -n -r 8000 -c 1 -b 16 -e signed-integer "$tmp/noise.wav" \
      synth "$(soxi -D "$tmp/word.wav")" pinknoise vol "$noise"
    sox -R -m "$tmp/word.wav" "$tmp/noise.wav" "${phrase// /-}-$t.wav"
    t=$((t + 1))
  done
done
ls -l ./*.wav
