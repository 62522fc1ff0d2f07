#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that what lands there
# is a program that starts from its own folder, with a valid launcher entry
# and AppStream description.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

program_dir="$(dirname "$(readlink -f "$prefix/bin/lumbrel_desktop")")"
for file in lumbrel_desktop data/app.so liblumbrel_engine.so liblumbrel_video_player.so \
            liblumbrel_media_player_library.so; do
  [ -e "$program_dir/$file" ] || { echo "missing: $file"; exit 1; }
done
# A folder install updates itself: no package marker in it.
[ ! -e "$program_dir/installed_by_package" ] || { echo "a folder install marked as the package's"; exit 1; }
# Nothing of the build tree is needed once installed.
if ldd "$program_dir/lumbrel_desktop" "$program_dir/data/app.so" | grep -q "$build\|not found"; then
  ldd "$program_dir/lumbrel_desktop" "$program_dir/data/app.so"
  exit 1
fi
[ "$("$prefix/bin/lumbrel_desktop" --version)" = "lumbrel_desktop 1.0.0+1" ]

for size in 16 24 32 48 64 128 256 512; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/com.quovan.Lumbrel.png" ] || { echo "no ${size} px icon"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/com.quovan.Lumbrel.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.quovan.Lumbrel.metainfo.xml"
echo "install layout good"
