#!/usr/bin/env bash
# The build without the window (-DTK52_BUILD_UI=OFF): it configures, builds
# tk52-sim, tk52ctl and tk52-gateway and installs them, and installs no console.
set -euo pipefail
src=$1
dir=$2
rm -rf "$dir"
cmake -S "$src" -B "$dir/build" -DTK52_BUILD_UI=OFF -DTK52_BUILD_BENCH=OFF -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir/build" -j 4 --target tk52-sim tk52ctl tk52-gateway tk52_man_pages >/dev/null
cmake --install "$dir/build" --prefix "$dir/root" >/dev/null
test -x "$dir/root/bin/tk52-sim" || { echo "tk52-sim was not installed"; exit 1; }
"$dir/root/bin/tk52-sim" --version
test -x "$dir/root/bin/tk52ctl" || { echo "tk52ctl was not installed"; exit 1; }
"$dir/root/bin/tk52ctl" --version
test -x "$dir/root/bin/tk52-gateway" || { echo "tk52-gateway was not installed"; exit 1; }
"$dir/root/bin/tk52-gateway" --version
if [ -e "$dir/root/bin/tk52-console" ] || ls "$dir/root/share/man/man1/" | grep -q tk52-console; then
  echo "the console installed without the window"; exit 1
fi
for link in sim/CMakeFiles/tk52-sim.dir ctl/CMakeFiles/tk52ctl.dir gateway/CMakeFiles/tk52-gateway.dir; do
  if grep -q "Qt6::Widgets\|Qt6Widgets" "$dir/build/$link/link.txt"; then
    echo "$link links Qt Widgets"; exit 1
  fi
done
