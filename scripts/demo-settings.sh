#!/usr/bin/env bash
# Makes the demonstration start on the simulated module: sets the saved port
# and rate in the settings file INI to COM1 and 9600 bit/s (positions 0 and 5
# of their lists), the port and rate tk52-sim is started with, whatever an
# earlier demonstration saved. Every other setting in the file stays.
#
#   scripts/demo-settings.sh INI
set -euo pipefail
ini=${1:?usage: demo-settings.sh INI}
mkdir -p "$(dirname "$ini")"
[ -e "$ini" ] || : >"$ini"
tmp="$ini.tmp.$$"
awk '
  function put() { print "ComPort=0"; print "Baudrate=5"; done = 1 }
  /^\[/ {
    section = $0
    print
    if (section == "[Config]") put()
    next
  }
  section == "[Config]" && /^(ComPort|Baudrate)[ \t]*=/ { next }
  { print }
  END {
    if (!done) {
      if (NR > 0) print ""
      print "[Config]"
      put()
    }
  }
' "$ini" >"$tmp"
mv "$tmp" "$ini"
