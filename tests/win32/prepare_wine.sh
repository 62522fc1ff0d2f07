#!/usr/bin/env bash
# The set-up of the Windows host tests: cross-builds the host on the stub
# engine into $2, and makes the run's Wine prefix $3 afresh.
set -euo pipefail
root="$1" build="$2" prefix="$3"
"$root/scripts/build-win32" "$build"

export WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
rm -rf "$prefix"
start=$(date +%s)
wineboot -i
wineserver -w
echo "Wine prefix made in $(($(date +%s) - start)) s"
