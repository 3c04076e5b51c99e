#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and checks what
# it holds: the programs, the desktop entry and the icons in their places,
# nothing outside /usr, the Qt runtime among its dependencies, and a console
# that starts from the unpacked files.
#
#   package_check.sh <build dir> --file <path in package>... --depends <package>...
set -euo pipefail

build=$1
shift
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

# The icons are the sizes their folders say.
for icon in "$work"/root/usr/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  [[ $(file -b "$icon") == *"${size/x/ x },"* ]] || complain "$icon is not $size"
done

# The packaged console starts (the system's Qt, no build tree behind it).
if [ -x "$work/root/usr/bin/tk52-console" ]; then
  bash "$(dirname "$0")/console_smoke.sh" "$work/root/usr/bin/tk52-console" ||
    complain "the packaged tk52-console does not start"
fi

# The packaged command-line tool runs without a display.
if [ -x "$work/root/usr/bin/tk52ctl" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tk52ctl" --version | grep -q '^tk52ctl ' ||
    complain "the packaged tk52ctl does not run"
fi

[ $fail -eq 0 ] && echo "package contents as expected"
exit $fail
