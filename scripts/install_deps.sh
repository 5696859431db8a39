#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing, on Debian 12 and 13 alike, with no question asked. Uses sudo
# when not run as root.
set -euo pipefail

# Building: compiler, CMake, the libraries, GoogleTest and Google Benchmark,
# and DejaVu Sans Bold for the name plates and the logo.
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev libfreetype-dev libvorbis-dev
          libogg-dev libgtest-dev googletest libbenchmark-dev fonts-dejavu-core)
# Running and testing without a display: the virtual display, the X core
# fonts that SDL's X11 message boxes need to open at all (Xvfb only
# recommends them, or not even that), xdotool and xwininfo to drive the
# window, ImageMagick for screenshots, and openbox: the real-window tests run
# both on a bare display (as an arcade cabinet without a window manager) and
# under a window manager.
packages+=(xvfb xauth xfonts-base xdotool x11-utils imagemagick openbox)
# The launcher's text font, Liberation Sans Narrow: a package of its own from
# Debian 13 on, part of fonts-liberation before. The first of these that the
# release has is the one to install.
narrow_font=LiberationSansNarrow-Regular.ttf
narrow_font_packages=(fonts-liberation-sans-narrow fonts-liberation)

# sudo resets the environment, so the setting that keeps apt from asking
# questions goes through it explicitly.
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo env DEBIAN_FRONTEND=noninteractive"
lists_updated=0
update_lists() {
  [ "$lists_updated" -eq 1 ] && return 0
  $sudo apt-get update -qq
  lists_updated=1
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

# Whichever package brought it, the font counts once it is in a font folder.
if [ -z "$(find /usr/share/fonts /usr/local/share/fonts -name "$narrow_font" -print -quit 2> /dev/null)" ]; then
  update_lists
  font_package=""
  for p in "${narrow_font_packages[@]}"; do
    if apt-cache show --no-all-versions "$p" > /dev/null 2>&1; then
      font_package=$p
      break
    fi
  done
  if [ -z "$font_package" ]; then
    echo "No package of this release holds $narrow_font (tried: ${narrow_font_packages[*]})." >&2
    exit 1
  fi
  missing+=("$font_package")
fi

[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
update_lists
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
