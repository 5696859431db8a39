#!/usr/bin/env bash
# Installs what is missing, builds, lays out the demo install in build/arcade
# and starts the launcher there. With no display it runs the launcher on a
# virtual display (Xvfb), waits for its game select screen, saves a screenshot
# in build/screenshot.png and quits it cleanly.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install_deps.sh
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build build -j "$(nproc)" --target demo_install
if [ -n "${DISPLAY:-}" ]; then
  exec build/arcade/vexa_arcade
fi
echo "No display: running the launcher on a virtual display (Xvfb)."
exec scripts/headless_run.sh build/arcade/vexa_arcade build/screenshot.png
