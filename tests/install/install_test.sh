#!/usr/bin/env bash
# The install as a user makes it: `cmake --install BUILD_DIR --prefix DIR`.
#   - The install holds the program and Config with the six sounds, the eight
#     skins and the backdrop, equal to the build's, and nothing else: no
#     settings files, no games.
#   - The installed launcher, started from another folder on a virtual display
#     (Xvfb), reaches its no-games page and quits cleanly, having created its
#     settings files.
#   - The user then changes settings, puts in a custom backdrop and skin,
#     adds a game folder with a top score and damages a shipped sound. An
#     install over it keeps every one of the user's files byte for byte and
#     refreshes the sound; the launcher then shows the user's game in its
#     carousel through the user's skin.
#   - The demo_games component adds the demo games; installing it again keeps
#     a demo game's top score and initials and refreshes its description. A
#     shipped game's own top score and initials go in only where it has none.
# Exit code 77 (skipped) when Xvfb is not installed.
#   install_test.sh CMAKE BUILD_DIR
set -uo pipefail

cmake=${1:?usage: install_test.sh CMAKE BUILD_DIR}
build=${2:?usage: install_test.sh CMAKE BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 77 "the installed launcher cannot be started." xdotool xwininfo import convert

begin_session

# A blank in the folder name: every path of the install must be quoted.
prefix="$work/my arcade"
config="$prefix/Config"
run_install() {
  "$cmake" --install "$build" --prefix "$prefix" "$@" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install $* failed"; }
}

shipped="abort_error.ogg alert_open.ogg backdrop.png backskin1.png backskin2.png backskin3.png backskin4.png
backskin5.png backskin6.png backskin7.png backskin8.png click_button.ogg game_select.ogg vx_arcade1.ogg vx_intro.ogg"
# check_shipped_config [EXCEPT]: every shipped file but EXCEPT equals the build's.
check_shipped_config() {
  for name in $shipped; do
    [ "$name" = "${1:-}" ] && continue
    cmp -s "$build/content/Config/$name" "$config/$name" || fail "Config/$name differs from the build's"
  done
}

# --- a fresh install ---
run_install
expected=$(printf '%s\n' . ./Config ./vexa_arcade $(printf './Config/%s ' $shipped) | sort)
listing=$(cd "$prefix" && find . | sort)
[ "$listing" = "$expected" ] || fail "the install holds:
$listing
not:
$expected"
[ -x "$prefix/vexa_arcade" ] || fail "the installed program is not executable"
check_shipped_config
echo "ok: the install holds the program and Config's shipped files, nothing else"

start_virtual_display "$work" || fail "Xvfb did not start"

# Starts the installed launcher from another folder and waits for its window.
start_launcher() {
  (cd / && exec "$prefix/vexa_arcade") > "$work/out.txt" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || { cat "$work/out.txt"; fail "the launcher opened no window"; }
}

# Waits until a screenshot passes CHECK (see wait_for_screen).
until_screen() {
  wait_for_screen "$window" "$work/shot.png" "$@" || { cat "$work/out.txt"; fail "the screen never passed $*"; }
}

# The no-games page: its download link, drawn in yellow (250, 250, 10).
no_games_page() {
  [ "$(convert "$work/shot.png" -crop 480x24+80+228 +repage txt:- | grep -ci '#FAFA0A')" -ge 100 ]
}

start_launcher
until_screen no_games_page
echo "ok: the installed launcher shows its no-games page"
quit_launcher "$launcher" "$window" "$title" || fail "the launcher did not quit cleanly"
launcher=""
[ "$(stat -c %s "$config/settings.cfg" 2> /dev/null)" = 72 ] || fail "the first run created no settings.cfg"
[ "$(stat -c %s "$config/settings2.cfg" 2> /dev/null)" = 4 ] || fail "the first run created no settings2.cfg"

# --- what the user makes ---
# Settings: custom backdrop (b_drp 1), skin 1, which shows Config/backskin.png,
# and the music at 30 %.
set_int() {
  printf "\\x$(printf %02x "$2")\\x00\\x00\\x00" | dd of="$config/settings.cfg" bs=1 seek="$1" conv=notrunc status=none
}
set_int 4 1
set_int 12 1
set_int 20 3
convert -size 640x480 xc:'#204060' "$config/backdrop.png" || fail "no backdrop made"
convert -size 640x480 xc:black -fill '#ff00ff' -draw 'rectangle 0,0,639,39' "$config/backskin.png" ||
  fail "no skin made"
echo "the user's own notes" > "$config/notes.txt"
game="$prefix/my game"
mkdir -p "$game/data"
cp "$build/tests/fixture_game" "$game/"
printf 'My Game\r\nmy.htm\r\nfixture_game --score 5\r\n' > "$game/data/info.dat"
convert -size 204x154 xc:'#3070c0' "$game/data/screenshot.png" || fail "no screenshot made"
printf '\x2a\x00\x00\x00' > "$game/data/hiscore.dat"
printf 'ABC\r\n' > "$game/data/initials.dat"
: > "$config/vx_intro.ogg"
mkdir "$work/kept"
cp -a "$config/settings.cfg" "$config/settings2.cfg" "$config/backdrop.png" "$config/backskin.png" \
  "$config/notes.txt" "$work/kept/"
cp -a "$game" "$work/kept/game"

# --- an install over it ---
run_install
for name in settings.cfg settings2.cfg backdrop.png backskin.png notes.txt; do
  cmp -s "$work/kept/$name" "$config/$name" || fail "the install over it changed the user's Config/$name"
done
diff -r "$work/kept/game" "$game" > /dev/null || fail "the install over it changed the user's game folder"
grep -q "Keeping: $config/backdrop.png" "$work/install.log" || fail "the install does not say it kept backdrop.png"
check_shipped_config backdrop.png
echo "ok: the install over it kept the user's files and refreshed the shipped ones"

# The launcher starts on the user's settings, skin and game: the carousel
# centres the game's screenshot, and the top band is the user's magenta skin.
my_game_centred() {
  [ "$(pixel "$work/shot.png" 320 262)" = 3070C0 ] && [ "$(pixel "$work/shot.png" 320 20)" = FF00FF ]
}
start_launcher
until_screen my_game_centred
echo "ok: the launcher shows the user's game through the user's skin"
quit_launcher "$launcher" "$window" "$title" || fail "the launcher did not quit cleanly"
launcher=""

# --- the demo games, on request ---
run_install --component demo_games
demos=$(cd "$build/demo_games" && ls)
[ -n "$demos" ] || fail "the build has no demo games"
for demo in $demos; do
  diff -r "$build/demo_games/$demo" "$prefix/$demo" > /dev/null || fail "the demo game $demo was not installed"
done
first=$(head -n 1 <<< "$demos")
printf '\x07\x00\x00\x00' > "$prefix/$first/data/hiscore.dat"
printf 'XYZ\r\n' > "$prefix/$first/data/initials.dat"
echo changed > "$prefix/$first/data/info.dat"
run_install --component demo_games
[ "$(od -An -tx1 "$prefix/$first/data/hiscore.dat" | tr -d ' \n')" = 07000000 ] || fail "the demo game's top score was lost"
[ "$(cat "$prefix/$first/data/initials.dat")" = $'XYZ\r' ] || fail "the demo game's initials were lost"
cmp -s "$build/demo_games/$first/data/info.dat" "$prefix/$first/data/info.dat" || fail "info.dat was not refreshed"
diff -r "$work/kept/game" "$game" > /dev/null || fail "the demo games changed the user's game folder"
echo "ok: the demo games install on request and keep their top scores"

# A shipped game that brings a top score and initials of its own lays them in
# only where the game has none yet.
shipped_games="$work/shipped games"
mkdir -p "$shipped_games/$first/data"
printf 'shipped\r\n' > "$shipped_games/$first/data/info.dat"
printf '\x01\x00\x00\x00' > "$shipped_games/$first/data/hiscore.dat"
printf 'NEW\r\n' > "$shipped_games/$first/data/initials.dat"
lay_out() {
  "$cmake" -DVEXA_INSTALL_DEST="$1" -DVEXA_GAMES_SOURCE="$shipped_games" -DVEXA_QUIET=ON \
    -P "$(dirname "$0")/../../cmake/lay_out_install.cmake" || fail "the lay-out into $1 failed"
}
lay_out "$prefix"
[ "$(od -An -tx1 "$prefix/$first/data/hiscore.dat" | tr -d ' \n')" = 07000000 ] || fail "a shipped top score replaced the player's"
[ "$(cat "$prefix/$first/data/initials.dat")" = $'XYZ\r' ] || fail "shipped initials replaced the player's"
cmp -s "$shipped_games/$first/data/info.dat" "$prefix/$first/data/info.dat" || fail "info.dat was not refreshed"
lay_out "$work/fresh"
diff -r "$shipped_games" "$work/fresh" > /dev/null || fail "a fresh lay-out lacks the shipped top score"
echo "ok: a shipped top score goes only where the game has none"
echo "PASS: installed, started, installed over it, kept the user's files"
