# The checks of the Linux downloads, run in this order by run.sh, each in its
# own bash with set -e and the end-to-end helpers (tests/e2e/lib.sh) loaded.
# The first check makes the packages; the others read them from packages/.
# Checks named *_in_a_fresh_root play in roots made by roots.sh; where this
# machine cannot make one they end with status 77 and say why.
# shellcheck shell=bash
# Variables such as SAVE and GAME_PID are lib.sh's.
# shellcheck disable=SC2153,SC2034

APP=org.pigmentburgh.Pigmentburgh
SIZES="16 32 48 64 128 256"
VERSION=$(sed -n 's/^project(pigmentburgh VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")
DEB=$ROOT/packages/pigmentburgh_${VERSION}_amd64.deb
TOP=pigmentburgh-$VERSION-linux-x86_64
TARBALL=$ROOT/packages/$TOP.tar.gz
# The only libraries the tarball's game may ask the system for.
TARBALL_NEEDED="ld-linux-x86-64.so.2 libX11.so.6 libc.so.6 libgcc_s.so.1 libm.so.6"
# The X client libraries SDL loads on an X display: what every desktop has.
X_CLIENT_PACKAGES="libx11-6 libxext6 libxcursor1 libxi6 libxrandr2 libxss1 libxfixes3"
# The release's time stamp, which every packaged file carries: the package
# scripts' own, SOURCE_DATE_EPOCH where the caller set one.
# shellcheck source=scripts/release-common.sh
source "$ROOT/scripts/release-common.sh"
release_epoch
EPOCH=$SOURCE_DATE_EPOCH

# sorted LINES...: the words given, one a line, sorted.
sorted() { tr -s ' \n' '\n' <<<"$*" | grep -v '^$' | LC_ALL=C sort; }
# expect_same WHAT WANT GOT: fails with the difference when they differ.
expect_same() {
  [ "$2" = "$3" ] || fail "$1 differ from what is expected (< expected, > found): $(diff <(echo "$2") <(echo "$3") | grep '^[<>]' | tr '\n' ' ')"
}
# time_of COMMAND...: runs it, its output to the check's log; sets TOOK (s).
time_of() {
  local start
  start=$(date +%s)
  "$@" >>"$SCENARIO_DIR/make.log" 2>&1 || fail "$* failed: $(tail -n 5 "$SCENARIO_DIR/make.log")"
  TOOK=$(($(date +%s) - start))
}

# ---- made, and made again --------------------------------------------------------

check_made_twice_the_same_bytes() {
  time_of "$ROOT/package.sh" deb
  say "figure: ./package.sh deb: $TOOK s"
  time_of "$ROOT/package.sh" linux
  say "figure: ./package.sh linux: $TOOK s (SDL2, libpng and zlib are built once per build-linux/)"
  cp "$ROOT/packages/SHA256SUMS" "$SCENARIO_DIR/first-sums"
  local file
  for file in "$DEB" "$TARBALL"; do
    [ -s "$file" ] || fail "no $file"
    say "figure: $(basename "$file"): $(stat -c %s "$file") bytes"
    grep -q " $(basename "$file")\$" "$SCENARIO_DIR/first-sums" || fail "SHA256SUMS does not list $(basename "$file")"
  done
  (cd "$ROOT/packages" && sha256sum --quiet -c SHA256SUMS --ignore-missing) || fail "SHA256SUMS does not match the files"
  # Made again, every file must come out the same, byte for byte.
  time_of "$ROOT/package.sh" deb
  time_of "$ROOT/package.sh" linux
  for file in "$DEB" "$TARBALL"; do
    grep -qF "$(cd "$ROOT/packages" && sha256sum "$(basename "$file")")" "$SCENARIO_DIR/first-sums" ||
      fail "$(basename "$file") came out different the second time"
  done
}

# ---- the .deb ----------------------------------------------------------------------

check_deb_passes_lintian() {
  local said
  # Root is how CI runs; lintian's remark about it is no finding.
  said=$(lintian --fail-on error,warning "$DEB" 2>&1) || fail "lintian failed the package: $said"
  said=$(grep -v 'running with root privileges' <<<"$said" || true)
  [ -z "$(grep -E '^[EW]: ' <<<"$said" || true)" ] || fail "lintian: $said"
  say "note: lintian: $(grep -cE '^[IPX]: ' <<<"$said" || true) remarks below warnings"
}

# The install, as the packager's staged install lays it out, and what Debian adds.
deb_files() {
  {
    echo usr/games/pigmentburgh
    echo "usr/share/applications/$APP.desktop"
    echo "usr/share/metainfo/$APP.metainfo.xml"
    echo usr/share/man/man6/pigmentburgh.6.gz
    for n in $SIZES; do echo "usr/share/icons/hicolor/${n}x${n}/apps/$APP.png"; done
    echo usr/share/doc/pigmentburgh/copyright
    echo usr/share/doc/pigmentburgh/changelog.gz
  } | LC_ALL=C sort
}

check_deb_holds_the_install_and_the_debian_files() {
  local listing files manifest x="$SCENARIO_DIR/deb"
  listing=$(dpkg-deb -c "$DEB")
  files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
  expect_same "the .deb's files" "$(deb_files)" "$files"
  # Exactly what the build's own install wrote, the manual page compressed.
  manifest=$(sed 's|^/||; s|\.6$|.6.gz|' "$ROOT/build-deb/install_manifest.txt")
  expect_same "the install's files in the .deb" "$(sorted "$manifest")" \
    "$(grep -v '^usr/share/doc/' <<<"$files")"
  [ -z "$(awk '$2 != "root/root"' <<<"$listing")" ] || fail "files not owned by root: $listing"
  [ -z "$(awk -v day="$(date -u -d "@$EPOCH" +%F)" '$4 != day' <<<"$listing")" ] ||
    fail "files not dated the release's day: $listing"

  [ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version: $(dpkg-deb -f "$DEB" Version), not $VERSION"
  [ "$(dpkg-deb -f "$DEB" Section)" = games ] || fail "Section: $(dpkg-deb -f "$DEB" Section)"
  local depends
  depends=$(dpkg-deb -f "$DEB" Depends)
  for package in libsdl2-2.0-0 libpng16-16 libc6; do
    [[ "$depends" == *"$package "* ]] || fail "Depends lacks $package: $depends"
  done

  dpkg-deb -x "$DEB" "$x"
  local copyright="$x/usr/share/doc/pigmentburgh/copyright"
  head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
  grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
  # The licence text, unindented, is LICENSE's.
  expect_same "the licence text in the copyright file" "$(sed -e '1,/^Copyright (c)/d' "$ROOT/LICENSE" | sed '/./,$!d')" \
    "$(sed -e '1,/^License: /d' -e 's/^ //' -e 's/^\.$//' "$copyright")"
  [ "$(zcat "$x/usr/share/doc/pigmentburgh/changelog.gz" | head -n 1)" = \
    "pigmentburgh ($VERSION) unstable; urgency=medium" ] || fail "the changelog does not start with $VERSION"
  grep -q "<release version=\"$VERSION\"" "$x/usr/share/metainfo/$APP.metainfo.xml" ||
    fail "the metainfo lists no release $VERSION"
  [ "$(sed -n 's/^Exec=//p' "$x/usr/share/applications/$APP.desktop")" = /usr/games/pigmentburgh ] ||
    fail "the launcher does not run /usr/games/pigmentburgh"
}

# ---- the tarball ---------------------------------------------------------------------

check_tarball_holds_the_game_folder() {
  local listing files x="$SCENARIO_DIR/tar" want
  listing=$(tar -tvzf "$TARBALL" --numeric-owner --full-time)
  files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | LC_ALL=C sort)
  want=$(for f in pigmentburgh install.sh uninstall.sh README.txt LICENSE "$APP.desktop" \
    licences/SDL2.txt licences/libpng.txt licences/zlib.txt; do echo "$TOP/$f"; done
    for n in $SIZES; do echo "$TOP/icons/hicolor/${n}x${n}/apps/$APP.png"; done)
  expect_same "the tarball's files" "$(sorted "$want")" "$files"
  [ -z "$(awk '$2 != "0/0"' <<<"$listing")" ] || fail "entries not owned by 0/0: $listing"
  [ -z "$(awk -v t="$(date -u -d "@$EPOCH" '+%F %T')" '$4 " " $5 != t' <<<"$listing")" ] ||
    fail "entries not dated the release's time: $listing"
  for f in pigmentburgh install.sh uninstall.sh; do
    grep -q "^-rwxr-xr-x .* $TOP/$f\$" <<<"$listing" || fail "$f is not executable by all"
  done

  mkdir -p "$x"
  tar -xzf "$TARBALL" -C "$x"
  local game="$x/$TOP/pigmentburgh" needed glibc
  needed=$(objdump -p "$game" | awk '/NEEDED/ {print $2}')
  expect_same "the libraries the game needs" "$(sorted "$TARBALL_NEEDED")" "$(sorted "$needed")"
  # The README states the C library the game needs: the newest symbol version it calls.
  glibc=$(objdump -T "$game" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  grep -q "GNU C library $glibc or later" "$x/$TOP/README.txt" || fail "the README does not state C library $glibc"
  say "figure: the game needs the C library $glibc or later"
  [ -z "$(grep '@[A-Za-z_]*@' "$x/$TOP/README.txt" || true)" ] || fail "the README has blanks left: $(grep '@' "$x/$TOP/README.txt")"
  # Each licence is the one its name says.
  grep -q "Permission is hereby granted" "$x/$TOP/LICENSE" || fail "LICENSE is not the MIT licence"
  grep -q "This software is provided 'as-is'" "$x/$TOP/licences/SDL2.txt" || fail "SDL2.txt is not the zlib licence"
  grep -q "PNG Reference Library License" "$x/$TOP/licences/libpng.txt" || fail "libpng.txt is not libpng's licence"
  grep -q "Jean-loup Gailly" "$x/$TOP/licences/zlib.txt" || fail "zlib.txt is not zlib's licence"
  desktop-file-validate "$x/$TOP/$APP.desktop" || fail "the folder's launcher is not valid"
}

# grep_archive_tree DIR STRING: files under DIR (compressed ones read through)
# that hold STRING.
grep_archive_tree() {
  local file
  while IFS= read -r -d '' file; do
    case "$file" in
      *.gz) zcat "$file" | grep -qaF -- "$2" && echo "$file" ;;
      *) grep -qaF -- "$2" "$file" && echo "$file" ;;
    esac
  done < <(find "$1" -type f -print0)
  return 0
}

check_no_build_path_in_any_archive() {
  local x="$SCENARIO_DIR/unpacked" path found
  mkdir -p "$x/tar"
  dpkg-deb -R "$DEB" "$x/deb"
  tar -xzf "$TARBALL" -C "$x/tar"
  for path in "$ROOT" "$(realpath "$ROOT")"; do
    found=$(grep_archive_tree "$x" "$path")
    [ -z "$found" ] || fail "the build's path $path is inside: $found"
  done
}

# The player's menu, from a folder whose name a launcher has to quote and escape.
check_tarball_install_script_puts_the_game_in_the_menu() {
  local folder="$SCENARIO_DIR/Jo O'Neil's 100% \"games\" \$HOME \\ stuff" data="$SCENARIO_DIR/data" exec_words
  mkdir -p "$folder" "$SCENARIO_DIR/home"
  tar -xzf "$TARBALL" -C "$folder"
  player() { env HOME="$SCENARIO_DIR/home" XDG_DATA_HOME="$data" "$@"; }
  player "$folder/$TOP/install.sh" >"$SCENARIO_DIR/install.out" || fail "install.sh failed: $(cat "$SCENARIO_DIR/install.out")"
  local launcher="$data/applications/$APP.desktop"
  [ -f "$launcher" ] || fail "no launcher in $data/applications"
  desktop-file-validate "$launcher" || fail "the launcher install.sh wrote is not valid"
  exec_words=$(python3 "$PACKAGES_HERE/desktop_exec.py" "$launcher") || fail "its Exec cannot be read: $exec_words"
  expect_same "the launcher's command" "$folder/$TOP/pigmentburgh" "$exec_words"
  for n in $SIZES; do
    cmp -s "$data/icons/hicolor/${n}x${n}/apps/$APP.png" "$folder/$TOP/icons/hicolor/${n}x${n}/apps/$APP.png" ||
      fail "no ${n}x${n} icon in $data/icons"
  done
  # Moved, and installed again: the launcher follows.
  mv "$folder" "$SCENARIO_DIR/moved"
  player "$SCENARIO_DIR/moved/$TOP/install.sh" >/dev/null || fail "install.sh failed after a move"
  expect_same "the launcher's command after a move" "$SCENARIO_DIR/moved/$TOP/pigmentburgh" \
    "$(python3 "$PACKAGES_HERE/desktop_exec.py" "$launcher")"
  player "$SCENARIO_DIR/moved/$TOP/uninstall.sh" >/dev/null || fail "uninstall.sh failed"
  [ -z "$(find "$data" -type f)" ] || fail "uninstall.sh left: $(find "$data" -type f)"
  [ -z "$(find "$SCENARIO_DIR/home" -mindepth 1)" ] || fail "the scripts wrote into the home folder"
}

# ---- in fresh roots --------------------------------------------------------------------

# skip_without_roots: ends the check as not run where no root can be made.
skip_without_roots() {
  if [ -n "$ROOTS_NOTE" ]; then
    say "note: skipped: $ROOTS_NOTE"
    exit 77
  fi
}

# The names of a root's installed packages, one a line.
# shellcheck disable=SC2016  # dpkg-query's own fields
packages_in() { in_root "$1" 60 dpkg-query -W -f '${db:Status-Status} ${Package}\n' | awk '$1 == "installed" {print $2}' | sort; }

# Every file and folder of a root but the ones that change with any use of it
# (the package manager's own state, logs, the players' homes, mounts).
root_files() {
  (cd "$1" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \
    -o -path ./home -o -path ./root -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/cache \
    -o -path ./var/log -o -path ./etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort)
}

# launch_in_root ROOT COMMAND...: starts the game as the player, with the
# login's PATH and this machine's display, and waits for its window.
launch_in_root() {
  local r=$1
  shift
  (as_player_in "$r" "$@" >"$SCENARIO_DIR/stdout" 2>"$SCENARIO_DIR/stderr") &
  GAME_PID=$!
  find_window
}

# play_two_sessions ROOT SAVE COMMAND...: a player's first start makes a new
# world and saves it at SAVE (a path in the root); the second, on a world with
# money, buys a red generator and quits with Escape, and the save holds it.
play_two_sessions() {
  local r=$1 save=$2 baseline
  shift 2
  SAVE=$r$save
  [ ! -e "$SAVE" ] || fail "a save was there before the game ever ran"
  launch_in_root "$r" "$@"
  wait_for help-screen
  baseline=$(screenshot help)
  key Return
  wait_for changed 0 0 480 270 "${baseline%.png}.ppm"
  key Escape
  expect_exit 0 5
  [ -f "$SAVE" ] || fail "the first session left no save at $save"
  [ "$(stat -c %u "$SAVE")" -eq "$PLAYER_UID" ] || fail "the save is not the player's"
  say "note: a new world saved at $save"

  make_save '{"money": [100, 0, 0]}'
  chown "$PLAYER_UID:$PLAYER_GID" "$SAVE"
  launch_in_root "$r" "$@"
  leave_help
  point_cell 12 12
  click 1
  wait_for sprite 96 96 up red
  key Escape
  expect_exit 0 5
  ! grep -q '^PIGMENTBURGH: ' "$SCENARIO_DIR/stderr" || fail "the game said: $(cat "$SCENARIO_DIR/stderr")"
  [ "$(save_field "s['money']")" = "[95, 0, 0]" ] || fail "balances saved: $(save_field "s['money']")"
  [ "$(save_field "len(s['generators'])")" -eq 1 ] || fail "the generator bought was not saved"
}

check_deb_installed_played_and_purged_in_a_fresh_root() {
  skip_without_roots
  local before after pulled depends owners lib r
  # The root is named outside the function: the trap runs after it has returned.
  FRESH_ROOT="$SCENARIO_DIR/root"
  r=$FRESH_ROOT
  trap 'stop_leftover_game; drop_root "$FRESH_ROOT"' EXIT
  new_root "$r"
  in_root "$r" 600 apt-get update -qq >"$SCENARIO_DIR/apt.log" 2>&1 || fail "apt-get update failed in the root"
  add_player "$r"
  [[ ":$LOGIN_PATH:" == *":/usr/games:"* ]] || fail "a login's PATH lacks /usr/games: $LOGIN_PATH"
  before=$(packages_in "$r")
  root_files "$r" >"$SCENARIO_DIR/files.before"

  cp "$DEB" "$r/tmp/"
  in_root "$r" 900 apt-get install -y -q "/tmp/$(basename "$DEB")" >>"$SCENARIO_DIR/apt.log" 2>&1 ||
    fail "apt-get install failed: $(tail -n 5 "$SCENARIO_DIR/apt.log")"
  after=$(packages_in "$r")
  pulled=$(comm -13 <(echo "$before") <(echo "$after") | grep -vx pigmentburgh || true)
  say "figure: apt-get install pulled in $(echo "$pulled" | grep -c .) packages beside the game"
  # Depends names exactly the packages of the libraries the game loads.
  depends=$(dpkg-deb -f "$DEB" Depends | tr ',' '\n' | awk '{print $1}' | sort -u)
  in_root "$r" 30 ldd /usr/games/pigmentburgh >"$SCENARIO_DIR/ldd" || fail "ldd failed: $(cat "$SCENARIO_DIR/ldd")"
  ! grep -q 'not found' "$SCENARIO_DIR/ldd" || fail "libraries not found: $(grep 'not found' "$SCENARIO_DIR/ldd")"
  # The package of each library the game names itself (not those they bring).
  owners=$(objdump -p "$r/usr/games/pigmentburgh" | awk '/NEEDED/ {print $2}' | while read -r lib; do
    in_root "$r" 30 dpkg -S "*/$lib" | sed 's/:.*//' | tr ',' '\n' | awk '{print $1}'
  done | sort -u)
  expect_same "the packages of the libraries the game loads (Depends)" "$depends" "$owners"
  for package in $depends; do grep -qx "$package" <<<"$after" || fail "$package was not installed"; done

  # Where the desktop looks for the launcher, the icon and the metainfo.
  local launcher="$r/usr/share/applications/$APP.desktop"
  [ -f "$launcher" ] || fail "no launcher in /usr/share/applications"
  desktop-file-validate "$launcher" || fail "the installed launcher is not valid"
  [ "$(sed -n 's/^Icon=//p' "$launcher")" = "$APP" ] || fail "the launcher names another icon"
  [ -x "$r$(sed -n 's/^Exec=//p' "$launcher")" ] || fail "the launcher's Exec is not the installed game"
  for n in $SIZES; do
    [ -f "$r/usr/share/icons/hicolor/${n}x${n}/apps/$APP.png" ] || fail "no ${n}x${n} icon in /usr/share/icons/hicolor"
  done
  [ -f "$r/usr/share/metainfo/$APP.metainfo.xml" ] || fail "no metainfo in /usr/share/metainfo"

  play_two_sessions "$r" /home/player/.local/share/pigmentburgh/save pigmentburgh
  [ "$(stat -c %a "$r/home/player/.local/share/pigmentburgh")" = 700 ] || fail "the data folder is not the player's alone"
  [ "$(ls "$r/usr/games")" = pigmentburgh ] || fail "something was written beside the installed game: $(ls "$r/usr/games")"

  in_root "$r" 300 apt-get purge -y -q pigmentburgh >>"$SCENARIO_DIR/apt.log" 2>&1 || fail "apt-get purge failed"
  in_root "$r" 300 apt-get autoremove --purge -y -q >>"$SCENARIO_DIR/apt.log" 2>&1 || fail "apt-get autoremove failed"
  root_files "$r" >"$SCENARIO_DIR/files.after"
  [ -z "$(packages_in "$r" | grep -x pigmentburgh || true)" ] || fail "the game is still installed"
  cmp -s "$SCENARIO_DIR/files.before" "$SCENARIO_DIR/files.after" ||
    fail "purging left the root different: $(diff "$SCENARIO_DIR/files.before" "$SCENARIO_DIR/files.after" | grep '^[<>]' | head -n 20 | tr '\n' ' ')"
  [ "$(comm -3 <(echo "$before") <(packages_in "$r"))" = "" ] || fail "purging left packages behind"
  # The player's world is the player's: it stays.
  [ -f "$SAVE" ] || fail "purging removed the player's save"
}

check_tarball_played_without_sdl_or_libpng_in_a_fresh_root() {
  skip_without_roots
  local found folder=/home/player/$TOP r
  FRESH_ROOT="$SCENARIO_DIR/root"
  r=$FRESH_ROOT
  trap 'stop_leftover_game; drop_root "$FRESH_ROOT"' EXIT
  new_root "$r"
  in_root "$r" 600 apt-get update -qq >"$SCENARIO_DIR/apt.log" 2>&1 || fail "apt-get update failed in the root"
  # shellcheck disable=SC2086  # a list of packages
  in_root "$r" 900 apt-get install -y -q --no-install-recommends $X_CLIENT_PACKAGES >>"$SCENARIO_DIR/apt.log" 2>&1 ||
    fail "installing the X client libraries failed: $(tail -n 5 "$SCENARIO_DIR/apt.log")"
  found=$(packages_in "$r" | grep -E '^lib(sdl2|png)' || true)
  [ -z "$found" ] || fail "the root has $found"
  found=$(find "$r/usr" "$r/lib"* -name 'libSDL2*' -o -name 'libpng*' 2>/dev/null || true)
  [ -z "$found" ] || fail "the root holds $found"
  add_player "$r"

  cp "$TARBALL" "$r/tmp/"
  (as_player_in "$r" tar -xzf "/tmp/$(basename "$TARBALL")" -C /home/player) || fail "the player could not unpack it"
  in_root "$r" 30 ldd "$folder/pigmentburgh" >"$SCENARIO_DIR/ldd" || fail "ldd failed: $(cat "$SCENARIO_DIR/ldd")"
  ! grep -qE 'not found|libSDL2|libpng|libz\.' "$SCENARIO_DIR/ldd" || fail "ldd shows: $(cat "$SCENARIO_DIR/ldd")"
  say "note: ldd: $(awk '{print $1}' "$SCENARIO_DIR/ldd" | tr '\n' ' ')"

  play_two_sessions "$r" "$folder/save" "$folder/pigmentburgh"

  # Into the player's menu and out again.
  (as_player_in "$r" "$folder/install.sh" >"$SCENARIO_DIR/install.out") || fail "install.sh failed: $(cat "$SCENARIO_DIR/install.out")"
  local launcher="$r/home/player/.local/share/applications/$APP.desktop"
  expect_same "the launcher's command" "$folder/pigmentburgh" "$(python3 "$PACKAGES_HERE/desktop_exec.py" "$launcher")"
  (as_player_in "$r" "$folder/uninstall.sh" >/dev/null) || fail "uninstall.sh failed"
  [ ! -e "$launcher" ] || fail "uninstall.sh left the launcher"
}
