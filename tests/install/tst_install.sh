#!/usr/bin/env bash
# tst_install.sh BUILD SOURCE PROJECT [instrumented]: installs the build into a temporary prefix and checks the
# layout, runs the installed vocora-cli and editor from there, validates the desktop entry and
# the file type, then builds the Debian package and checks its files and dependencies.
set -euo pipefail
build=$1 source=$2 project=$3 instrumented=${4:-plain}

tmp=$(mktemp -d)
editor_pid=""
cpack_pid=""
cleanup() {
  if [ -n "$editor_pid" ]; then kill -KILL "$editor_pid" 2>/dev/null || true; fi
  # A check that failed early leaves the package build running: it is ended before its folder goes.
  if [ -n "$cpack_pid" ]; then kill -TERM "$cpack_pid" 2>/dev/null || true; wait "$cpack_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# The package is built beside the other checks: it installs on its own into its own folder,
# and dpkg-shlibdeps takes most of the script's time.
cpack_pid=""
if command -v dpkg-shlibdeps >/dev/null; then
  (cd "$build" && exec cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) &
  cpack_pid=$!
fi

prefix=$tmp/prefix
step "install into $prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

for f in bin/vocora bin/vocora-cli bin/vocora-board lib/vocora/libvocora.so lib/vocora/libusb_hid.so \
         lib/vocora/libvocora_sound.so \
         share/applications/vocora.desktop share/mime/packages/vocora.xml \
         share/icons/hicolor/scalable/apps/vocora.svg \
         share/icons/hicolor/scalable/mimetypes/application-x-vocora-project.svg; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
ls "$prefix"/share/vocora/samples/*.wav >/dev/null 2>&1 || fail "no sample utterances under share/vocora/samples"
# Only the programs go to bin/: the libraries are private to them.
extra=$(find "$prefix/bin" -mindepth 1 ! -name vocora ! -name vocora-cli ! -name vocora-board)
[ -z "$extra" ] || fail "unexpected files in bin/: $extra"
# Nothing installed may point back into the source or build tree.
if [ "$instrumented" = instrumented ]; then
  echo "sanitizer build: its checks name their source files; path check skipped"
elif grep -rlF -e "$source" -e "$build" "$prefix"; then
  fail "installed files name the build or source tree"
fi

# A run path entry that is empty or relative is looked up from the working folder: a program
# started there would look for its libraries in it first and load whatever was put there.
for f in "$build"/bin/vocora "$build"/bin/vocora-cli "$build"/bin/vocora-board "$build"/bin/*.so \
         "$prefix"/bin/* "$prefix"/lib/vocora/*.so; do
  dynamic=$(readelf -d "$f") || fail "readelf cannot read $f"
  runpath=$(sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p' <<<"$dynamic")
  [ -z "$runpath" ] && continue
  IFS=: read -r -a entries <<<"$runpath:"
  for entry in "${entries[@]}"; do
    case $entry in /* | '$ORIGIN'*) ;; *) fail "$f has a run path entry \"$entry\" that means the working folder: [$runpath]" ;; esac
  done
done

step "installed vocora-cli"
"$prefix/bin/vocora-cli" --help | grep -q "info" || fail "vocora-cli --help does not list its commands"
"$prefix/bin/vocora-cli" info "$project" >"$tmp/info.json" || fail "vocora-cli info failed"
grep -q '"commands"' "$tmp/info.json" || fail "vocora-cli info printed no commands: $(cat "$tmp/info.json")"

# run_editor LOG [ARGS...]: the installed editor offscreen, as a user with a home and runtime
# folder of their own and nothing pointing to the build tree.
home=$tmp/home
runtime=$tmp/run
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
run_editor() {
  local log=$1
  shift
  : >"$log"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DATA_DIRS -u VOCORA_DEVICE_LIB_DIR -u VOCORA_BOARD_SOCKET \
    HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
    QT_LOGGING_RULES="vocora.status.info=true;qt.qpa.*=false" \
    "$prefix/bin/vocora" "$@" >"$log" 2>&1 &
  editor_pid=$!
}
# wait_for LOG TEXT: until the log has the line, or the editor has ended.
wait_for() {
  local log=$1 text=$2
  for _ in $(seq 600); do
    grep -qF "$text" "$log" && return 0
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "no \"$text\" from the editor; its output: $(cat "$log")"
}
# stop_editor: SIGTERM closes the window as its close button does.
stop_editor() {
  local rc=0
  kill -TERM "$editor_pid"
  wait "$editor_pid" || rc=$?
  editor_pid=""
  [ "$rc" -eq 0 ] || fail "the editor ended with $rc after SIGTERM"
}

touch "$tmp/before-editor"
step "installed editor without a board"
run_editor "$tmp/plain.log"
wait_for "$tmp/plain.log" "vocora.status: Device disconnected"
[ -z "$(pgrep -P "$editor_pid" || true)" ] || fail "the editor started a child process without being asked"
stop_editor

step "installed editor with --virtual-board"
run_editor "$tmp/board.log" --virtual-board
wait_for "$tmp/board.log" "vocora.status: Device connected"
board_pid=$(pgrep -P "$editor_pid" -x vocora-board || true)
[ -n "$board_pid" ] || fail "no vocora-board child of the editor"
stop_editor
if kill -0 "$board_pid" 2>/dev/null; then fail "the virtual board outlived the editor"; fi
# The board's protocol log went to the user's cache, not to the terminal; the editor had no
# trouble with its own files or the board.
for log in "$tmp/plain.log" "$tmp/board.log"; do
  if grep -e '^# ' -e '^Cannot ' -e '^vocora: ' -e '^vocora-board: ' "$log"; then
    fail "unexpected output from the editor"
  fi
done
grep -q '^# plugged in' "$home/.cache/Vocora/Vocora/vocora-board.log" || fail "the board's log is not in the user's cache"

step "settings and untitled projects in the user's folders"
[ -f "$home/.config/Vocora/Vocora/settings.xml" ] || fail "no settings.xml in the user's configuration folder"
[ -d "$home/Documents/Projects" ] || fail "no Projects folder in the user's documents folder"
written=$(find "$prefix" -newer "$tmp/before-editor" -print)
[ -z "$written" ] || fail "the installed editor wrote into its installation: $written"

step "desktop entry and file type"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/vocora.desktop" || fail "desktop entry invalid"
else
  echo "desktop-file-validate not available: skipped"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$prefix/share/mime/packages/vocora.xml" || fail "MIME package is not well-formed"
fi
mime=$tmp/xdg/mime
mkdir -p "$mime/packages"
cp "$prefix/share/mime/packages/vocora.xml" "$mime/packages/"
XDG_DATA_HOME=$tmp/xdg update-mime-database "$mime" 2>"$tmp/mime.err" || fail "update-mime-database refused the package: $(cat "$tmp/mime.err")"
[ ! -s "$tmp/mime.err" ] || fail "update-mime-database complained: $(cat "$tmp/mime.err")"
grep -qx '50:application/x-vocora-project:\*\.vcp' "$mime/globs2" || fail "no *.vcp glob"
grep -qx ' Project application/x-vocora-project' "$mime/XMLnamespaces" || fail "no <Project> root rule"
# The content rules must fit what the editor writes: a project it made starts with its root
# element (the declaration and comment of the hand-written fixture taken away); one with a
# declaration is known by its root element.
sed -e 's/^<?xml[^>]*>//' -e 's/^<!--[^>]*-->//' "$project" >"$tmp/bare.vcp"
"$prefix/bin/vocora-cli" resave "$tmp/bare.vcp" "$tmp/saved.vcp"
[ "$(head -c 9 "$tmp/saved.vcp")" = "<Project>" ] || fail "a saved project does not start with <Project>"
if command -v gio >/dev/null; then
  cp "$tmp/saved.vcp" "$tmp/saved-without-extension"
  cp "$project" "$tmp/declared-without-extension"
  printf '<?xml version="1.0"?>\n<Project Sdk="Other.Format"></Project>\n' >"$tmp/other-project-root"
  while read -r name expected; do
    type=$(XDG_DATA_HOME=$tmp/xdg gio info -a standard::content-type "$tmp/$name" |
           sed -n 's/^ *standard::content-type: //p')
    [ "$type" = "$expected" ] || fail "$name is taken for $type, not $expected"
  done <<'CASES'
saved.vcp application/x-vocora-project
saved-without-extension application/x-vocora-project
declared-without-extension application/x-vocora-project
other-project-root application/xml
CASES
else
  echo "gio not available: file type detection skipped"
fi

step "Debian package"
if [ -z "$cpack_pid" ]; then
  echo "dpkg-shlibdeps not available: package skipped"
  exit 0
fi
cpack_rc=0
wait "$cpack_pid" || cpack_rc=$?
cpack_pid=""
[ "$cpack_rc" -eq 0 ] || fail "cpack failed: $(cat "$tmp/cpack.log")"
deb=$(ls "$tmp"/deb/vocora_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/deb.files"
for f in ./usr/bin/vocora ./usr/bin/vocora-cli ./usr/bin/vocora-board ./usr/lib/vocora/libvocora.so \
         ./usr/lib/vocora/libusb_hid.so ./usr/lib/vocora/libvocora_sound.so ./usr/share/applications/vocora.desktop \
         ./usr/share/mime/packages/vocora.xml ./usr/share/icons/hicolor/scalable/apps/vocora.svg; do
  grep -qx "$f" "$tmp/deb.files" || fail "$f is not in the package"
done
grep -q '^./usr/share/vocora/samples/.*\.wav$' "$tmp/deb.files" || fail "no samples in the package"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libc6 libqt6core6 libqt6widgets6 libqt6network6; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "the package does not depend on $p"
done
# Every dependency is a real package of this system (computed, not guessed).
for p in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g'); do
  dpkg-query -W "$p" >/dev/null 2>&1 || fail "dependency $p is not a package of this system"
done
echo "all install checks passed"
