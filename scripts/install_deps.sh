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
# window, ImageMagick for screenshots, and window managers: the real-window
# tests run on a bare display (as an arcade cabinet without a window manager)
# and under openbox, twm (focus follows the pointer) and matchbox (it makes
# every window fill the screen).
packages+=(xvfb xauth xfonts-base xdotool x11-utils imagemagick openbox twm matchbox-window-manager)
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

# Another apt (a desktop's unattended upgrade at boot, a package manager left
# open) may hold apt's locks for minutes. The script then waits up to
# apt_lock_wait seconds, saying so, rather than failing at once; apt itself
# waits as long for the dpkg lock should another one take it in between.
apt_lock_wait=${VEXA_APT_LOCK_WAIT:-900}
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
apt_options=(-o "DPkg::Lock::Timeout=$apt_lock_wait")

# The process holding a lock on one of apt's lock files, as /proc/locks names
# it ("major:minor:inode", the numbers of the device in hex), or nothing.
apt_lock_holder() {
  local file dev id holder
  for file in "${apt_locks[@]}"; do
    [ -e "$file" ] || continue
    dev=$((16#$(stat -c %D "$file")))
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) \
      "$(stat -c %i "$file")")
    holder=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
    if [ -n "$holder" ]; then
      echo "$holder"
      return 0
    fi
  done
}

wait_for_apt_locks() {
  local holder waited=0
  while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
    if [ $((waited % 30)) -eq 0 ]; then
      echo "Waiting for another package manager to finish: process $holder" \
        "($(cat "/proc/$holder/comm" 2> /dev/null || echo "name unknown")) holds apt's lock;" \
        "waited ${waited} s of at most ${apt_lock_wait} s." >&2
    fi
    if [ "$waited" -ge "$apt_lock_wait" ]; then
      echo "apt's lock is still held after ${apt_lock_wait} s; try again later." >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

lists_updated=0
update_lists() {
  [ "$lists_updated" -eq 1 ] && return 0
  wait_for_apt_locks
  $sudo apt-get "${apt_options[@]}" update -qq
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
wait_for_apt_locks
$sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"
