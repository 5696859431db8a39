#!/usr/bin/env bash
# Layers call only downwards: platform, then settings, then library, then the
# front end. Fails, naming the lines, when a file of a lower layer includes a
# header of a higher one, or when a layer above the platform includes the
# platform's private SDL header.
#   check_layers.sh SRC_DIR
set -u
src=${1:?usage: check_layers.sh SRC_DIR}
# A wrong folder would make every search find nothing, and the check pass.
[ -d "$src/platform" ] && [ -d "$src/frontend" ] || { echo "no layers under $src"; exit 1; }
status=0
check() {
  local layer=$1 forbidden=$2 hits
  hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($forbidden)/" "$src/$layer"/*.h "$src/$layer"/*.cpp 2> /dev/null)
  if [ -n "$hits" ]; then
    echo "$layer includes a header of a layer above it:"
    echo "$hits"
    status=1
  fi
}
check platform 'settings|library|frontend'
check settings 'library|frontend'
check library 'frontend'
hits=$(grep -nE '#[[:space:]]*include[[:space:]]*"platform/sdl_events\.h"' "$src"/{settings,library,frontend}/*.{h,cpp} 2> /dev/null)
if [ -n "$hits" ]; then
  echo "the platform's SDL header is used above the platform:"
  echo "$hits"
  status=1
fi
[ "$status" -eq 0 ] && echo "Every include goes to the same layer or one below."
exit "$status"
