#!/usr/bin/env bash
# The console on a machine without a Chinese font (fontconfig shown only the
# DejaVu fonts) says once, in English, that the captions cannot be drawn and
# which package to install; with the usual fonts it says nothing of the kind.
#
#   font_check.sh <tk52-console>
set -uo pipefail

console=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
complain() { echo "FAIL: $*" >&2; fail=1; }

latin=/usr/share/fonts/truetype/dejavu
[ -d "$latin" ] || { echo "FAIL: $latin missing" >&2; exit 1; }
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$latin</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF

# Runs the console until it has got past its font check: the check comes
# just after it starts to catch SIGTERM (bit 15 of the caught-signals mask);
# then up to `wait` tenths of a second for the font line.
run() {
  local wait=$1
  shift
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" TK52_PORTS= \
    ASAN_OPTIONS=detect_leaks=0 "$@" "$console" >"$work/out" 2>&1 &
  local pid=$!
  for _ in $(seq 300); do
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    [ -n "$mask" ] && (( (0x$mask >> 14) & 1 )) && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  for _ in $(seq "$wait"); do
    grep -q 'fonts-arphic-uming' "$work/out" && break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid"
  else
    wait "$pid"
    complain "tk52-console ended by itself (status $?): $(cat "$work/out")"
  fi
}

run 300 env FONTCONFIG_FILE="$work/fonts.conf"
said=$(grep -c 'Install the package fonts-arphic-uming (or fonts-noto-cjk)' "$work/out")
[ "$said" -eq 1 ] || complain "without a Chinese font the console said so $said times: $(cat "$work/out")"

run 20 env
grep -q 'fonts-arphic-uming' "$work/out" && complain "with the usual fonts: $(cat "$work/out")"

[ $fail -eq 0 ] && echo "the missing font is named once, and only when missing"
exit $fail
