#!/usr/bin/env bash
# The web build, run headless under node, writes exactly the log of the
# machine's build for the same runs: a menu flow into a level, and a level
# whose enemies hunt and kick the hero.
#   same-trace.sh NATIVE_BINARY WEB_BUILD_DIR TMP_DIR
# Exit 77 (skipped) when there is no web build, saying why.
set -uo pipefail
native=$1 web=$2 tmp=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$web/herotrials.wasm" ] || ! command -v node >/dev/null; then
  echo "skipped: no web build in $web (scripts/web builds it; scripts/test does when the web toolchain can be set up)"
  exit 77
fi
rm -rf "$tmp" && mkdir -p "$tmp"

menu='wait 7
click Canvas/MainMenuPanel/BtnPlay
wait 0.5
ad close
wait 0.5
click Canvas/CharacterPanel/BtnPlay
frames 2
click Canvas/GameTypePanel/BtnChallengeMode
frames 2
click Canvas/LevelSelectionPanel/Level1
wait 11.5
axis Vertical 1
wait 3
axis Horizontal 1
wait 2
where Characters/Character1'
enemies='wait 45'

failed=0
check() {  # NAME PREFS ARGS...: runs both builds and compares their logs
  local name=$1 prefs=$2; shift 2
  local script="$tmp/$name.script"
  printf '%s\n' "${!name}" > "$script"
  for side in native web; do
    mkdir -p "$tmp/$name-$side"
    [ -n "$prefs" ] && printf '%s\n' "$prefs" > "$tmp/$name-$side/prefs.json"
  done
  "$native" --headless --trace --data-dir "$tmp/$name-native" --script "$script" "$@" > "$tmp/$name-native.log" 2>&1
  local a=$?
  node "$here/node-run.cjs" "$web" --headless --trace --data-dir "$tmp/$name-web" --script "$script" "$@" \
    > "$tmp/$name-web.log" 2>&1
  local b=$?
  local lines
  lines=$(wc -l < "$tmp/$name-native.log")
  if [ "$a" != "$b" ] || ! diff -q "$tmp/$name-native.log" "$tmp/$name-web.log" >/dev/null; then
    echo "FAIL $name: status native $a, web $b; first differences:"
    diff "$tmp/$name-native.log" "$tmp/$name-web.log" | head -20
    failed=1
  elif [ "$lines" -lt 100 ]; then
    echo "FAIL $name: only $lines lines; the run did not play"
    failed=1
  else
    echo "ok $name: $lines identical lines"
  fi
}
check menu ''
check enemies '{"level": 1, "levelUnlock": 1, "itemselected": 1, "rateUs": 1}' --scene Challenge
# The enemy run must have had its enemies at work, or it proves little.
grep -q '^kick enemy$' "$tmp/enemies-native.log" || { echo "FAIL enemies: no kick in the run"; failed=1; }
grep -q '^trace: scene loaded 2 Challenge$' "$tmp/menu-native.log" || { echo "FAIL menu: level never loaded"; failed=1; }
exit $failed
