#!/usr/bin/env bash
# Builds the Debian package as a distribution would (an optimised tree of its
# own, with the hardening flags of dpkg-buildflags) and checks it: lintian
# finds no error or warning; the programs, their manual pages, the licence,
# the changelog, the desktop entry and the icons are in their places; nothing
# lies outside /usr; the Qt runtime and a Chinese font are among the
# dependencies; the programs are hardened; and the unpacked console prints its
# version without a display and starts.
#
#   package_check.sh <source dir> <build dir for the package> \
#       --file <path in package>... --depends <package>...
set -euo pipefail

src=$1
build=$2
shift 2
files=()
depends=()
mode=
for arg in "$@"; do
  case "$arg" in
    --file) mode=file ;;
    --depends) mode=depends ;;
    *) if [ "$mode" = file ]; then files+=("$arg"); else depends+=("$arg"); fi ;;
  esac
done

fail=0
complain() { echo "FAIL: $*" >&2; fail=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
         -DTK52_BUILD_BENCH=OFF -DTK52_SANITIZE=OFF -DTK52_HARDENING=ON &&
       cmake --build "$build" -j "$jobs"; } >"$work/build.log" 2>&1; then
  tail -50 "$work/build.log" >&2
  echo "FAIL: the package's tree did not build" >&2
  exit 1
fi
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack did not build the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one .deb, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = tk52-console ] || complain "package name is not tk52-console"
[ -n "$(dpkg-deb -f "$deb" Version)" ] || complain "no version"

# lintian: no error and no warning (a tag that does not apply is overridden,
# with its reason, in app/debian/lintian-overrides); of the informational
# tags, none about hardening.
lintian_status=0
lintian --info --tag-display-limit 0 "$deb" >"$work/lintian" 2>"$work/lintian.err" || lintian_status=$?
echo "lintian (status $lintian_status):"
sed 's/^/  /' "$work/lintian"
# Its complaints about its own running (as root, say) are no findings.
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
if grep -Eq '^(E|W): ' "$work/lintian"; then complain "lintian reports errors or warnings"; fi
if grep -Eq '^I: .*hardening-' "$work/lintian"; then complain "lintian finds a program not hardened"; fi
if [ "$lintian_status" -ne 0 ] && ! grep -Eq '^(E|W): ' "$work/lintian"; then
  complain "lintian did not run (status $lintian_status)"
fi

# Dependencies: each expected package appears as a whole name in Depends.
dep_line=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $dep_line"
dep_names=$(echo "$dep_line" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//')
for d in "${depends[@]}"; do
  grep -qx "$d" <<<"$dep_names" || complain "Depends lacks $d"
done

# Contents.
dpkg-deb -c "$deb" >"$work/contents"
paths=$(awk '{print $6}' "$work/contents" | sed 's|^\./|/|')
for f in "${files[@]}"; do
  grep -qx "$f" <<<"$paths" || complain "package lacks $f"
done
while read -r p; do
  case "$p" in
    /|/usr|/usr/*) ;;
    *) complain "file outside /usr: $p" ;;
  esac
done <<<"$paths"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for f in "${files[@]}"; do
  case "$f" in
    /usr/bin/*) [ -x "$work/root$f" ] || complain "$f is not executable"
                [[ $(file -b "$work/root$f") == *ELF* ]] || complain "$f is not a program" ;;
    *.png) [[ $(file -b "$work/root$f") == *"PNG image"* ]] || complain "$f is not a PNG" ;;
    *.svg) [[ $(file -b "$work/root$f") == *"SVG"* ]] || complain "$f is not an SVG picture" ;;
    *.desktop)
      if ! command -v desktop-file-validate >/dev/null; then
        complain "desktop-file-validate missing (scripts/install-deps.sh installs it)"
      elif ! desktop-file-validate "$work/root$f" >&2; then
        complain "$f is not a valid desktop entry"
      fi
      grep -qx 'Type=Application' "$work/root$f" || complain "$f: no Type=Application"
      exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$work/root$f")
      icon_name=$(sed -n 's/^Icon=//p' "$work/root$f")
      [ -x "$work/root/usr/bin/$exec_name" ] || complain "$f starts $exec_name, not in /usr/bin"
      compgen -G "$work/root/usr/share/icons/hicolor/*/apps/$icon_name.png" >/dev/null ||
        complain "$f names icon $icon_name, not installed"
      ;;
  esac
done

# Every program has its manual page, and the page tells of every option that
# the program's --help lists. Then the licence and the changelog.
for prog in "$work"/root/usr/bin/*; do
  name=$(basename "$prog")
  page="$work/root/usr/share/man/man1/$name.1.gz"
  if [ ! -f "$page" ]; then
    complain "no manual page for $name"
    continue
  fi
  text=$(zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null)
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" --help 2>&1) ||
    complain "$name --help failed"
  for opt in $(grep -oE '(^|[ ,])--[a-z][a-z0-9-]*' <<<"$help" | tr -d ' ,' | sort -u); do
    grep -qe "$opt" <<<"$text" || complain "the manual page of $name does not tell of $opt"
  done
done
copyright="$work/root/usr/share/doc/tk52-console/copyright"
if [ -f "$copyright" ]; then
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    complain "copyright is not in the machine-readable format"
  grep -q '^License: Expat$' "$copyright" || complain "copyright does not give the licence"
  grep -q 'Permission is hereby granted' "$copyright" || complain "copyright lacks the licence text"
else
  complain "no copyright file"
fi
changelog="$work/root/usr/share/doc/tk52-console/changelog.gz"
if [ ! -f "$changelog" ]; then
  complain "no changelog.gz"
elif [ "$(zcat "$changelog" | head -1 | sed -E 's/^[^(]*\(([^)]*)\).*/\1/')" != "$(dpkg-deb -f "$deb" Version)" ]; then
  complain "the changelog's first entry is not the package's version"
fi

# Hardening: read-only relocations bound at start, fortified functions.
for prog in "$work"/root/usr/bin/*; do
  name=$(basename "$prog")
  grep -q GNU_RELRO <<<"$(readelf -lW "$prog")" || complain "$name: no RELRO"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$(readelf -dW "$prog")" || complain "$name: not bound now"
  grep -Eq '__[a-z0-9_]+_chk@' <<<"$(readelf --dyn-syms -W "$prog")" || complain "$name: no fortified functions"
done

# The icons are the sizes their folders say.
for icon in "$work"/root/usr/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  [[ $(file -b "$icon") == *"${size/x/ x },"* ]] || complain "$icon is not $size"
done

# The packaged console prints its version with no display at all, and starts
# (the system's Qt, no build tree behind it).
if [ -x "$work/root/usr/bin/tk52-console" ]; then
  if ! version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/tk52-console" --version 2>&1); then
    complain "tk52-console --version failed: $version"
  elif [ "$version" != "tk52-console $(dpkg-deb -f "$deb" Version)" ]; then
    complain "tk52-console --version printed '$version'"
  fi
  bash "$(dirname "$0")/console_smoke.sh" "$work/root/usr/bin/tk52-console" ||
    complain "the packaged tk52-console does not start"
fi

# The packaged command-line tool runs without a display.
if [ -x "$work/root/usr/bin/tk52ctl" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tk52ctl" --version | grep -q '^tk52ctl ' ||
    complain "the packaged tk52ctl does not run"
fi

# The gateway: it runs without a display; its service is installed but not
# enabled (no link into a target's wants), runs as its own user in dialout
# and starts again on failure; the package makes that user.
if [ -x "$work/root/usr/bin/tk52-gateway" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tk52-gateway" --version | grep -q '^tk52-gateway ' ||
    complain "the packaged tk52-gateway does not run"
  unit="$work/root/usr/lib/systemd/system/tk52-gateway.service"
  if [ ! -f "$unit" ]; then
    complain "no tk52-gateway.service"
  else
    for line in 'User=tk52-gateway' 'SupplementaryGroups=dialout' 'Restart=on-failure' \
                'ExecStart=/usr/bin/tk52-gateway /etc/tk52/gateway.toml'; do
      grep -qx "$line" "$unit" || complain "tk52-gateway.service lacks $line"
    done
  fi
  find "$work/root" -path '*.wants/*' | grep -q . && complain "a service is enabled by the package"
  dpkg-deb -e "$deb" "$work/control"
  grep -q 'adduser --system .*tk52-gateway' "$work/control/postinst" ||
    complain "the package does not make the user tk52-gateway"
  grep -q 'systemctl enable' "$work/control/postinst" && complain "the package enables the service"
  [ -f "$work/root/usr/share/doc/tk52-console/examples/gateway.toml" ] ||
    complain "no example configuration of the gateway"
fi

[ $fail -eq 0 ] && echo "package contents as expected"
exit $fail
